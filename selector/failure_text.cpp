#include "selector/failure_text.h"

#include <winerror.h>

#include "selector/application.h"

std::string DescribeFailure(const std::string& Concerned, const std::string& Message,
                            const std::string& Cause, int32_t OsError) {
  std::string text;
  if (!Concerned.empty()) text.append(Concerned).append(":\n");
  text.append(TApplication::ErrorText(Message));
  if (!Cause.empty()) text.append("\n").append(TApplication::ErrorText(Cause));
  if (OsError == ERROR_ACCESS_DENIED)
    text += "\nAccess was denied: the program needs to run as administrator.";
  return text;
}
