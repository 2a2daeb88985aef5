// The error box's text: the engine's message kept as it is, with what it concerns,
// why, and the hint for a program that lacks the rights to write.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "selector/failure_text.h"
#include "selector/item_failures.h"

namespace {

struct Case {
  const char* Concerned;
  const char* Message;
  const char* Cause;
  int32_t OsError;
  const char* Text;
};

TEST(FailureText, KeepsTheMessageAndAddsWhatItConcerns) {
  const Case cases[] = {
      {"Folder c:\\g\\data\\text\\rus", "Directory does not exist", "", 0,
       "Folder c:\\g\\data\\text\\rus:\nDirectory does not exist."},
      // A message that ends in a full stop or a bracket gets none added.
      {"Archive c:\\p\\rus.zip", "Stream read error (system error 23)", "", 0,
       "Archive c:\\p\\rus.zip:\nStream read error (system error 23)"},
      {"Folder c:\\g\\data", "Directory does not exist", "It could not be made - Access denied: c:\\g",
       ERROR_ACCESS_DENIED,
       "Folder c:\\g\\data:\nDirectory does not exist.\nIt could not be made - Access denied: c:\\g.\n"
       "Access was denied: the program needs to run as administrator."},
      // No heading when the message names the file itself; other system errors add no hint.
      {"", "Unable to write to c:\\g\\korvane2.cfg", "", ERROR_SHARING_VIOLATION,
       "Unable to write to c:\\g\\korvane2.cfg."},
      {"", "Failed to set data for 'Language'", "", ERROR_ACCESS_DENIED,
       "Failed to set data for 'Language'\nAccess was denied: the program needs to run as administrator."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribeFailure(c.Concerned, c.Message, c.Cause, c.OsError), c.Text) << c.Message;
}

TEST(FailureText, EntriesThatWereDeniedAskForAdministrator) {
  TItemFailureLog log;
  log.Add("a.txt", ecInOut, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(log.Report("x.zip").find("administrator"), std::string::npos);
  log.Add("b.txt", ecInOut, ERROR_ACCESS_DENIED);
  log.Add("c.txt", ecInOut, ERROR_ACCESS_DENIED);
  const std::string report = log.Report("x.zip");
  EXPECT_NE(report.find("b.txt: "), std::string::npos);
  const std::string hint = "\nAccess was denied: the program needs to run as administrator.";
  const auto at = report.find(hint);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(report.find("administrator", at + hint.size()), std::string::npos) << "said once";
}

}  // namespace
