// The floor under an extraction of many small files on Windows (and Wine): every file
// of a list created under its own name, written in 32768-byte pieces (the engine's
// flush size) and closed, with nothing else: no decoding, no overwrite check, no
// temporary name, no file time. bench/run.sh times it, as a whole process, against
// kunzip.exe extracting the archive that the list describes.
//
// Usage: bare_create LIST FOLDER
//   LIST holds one line per entry, "size<TAB>name" with a name as the archive stores
//   it (UTF-8, forward slashes); a name ending in a slash is a folder, made when its
//   line comes. FOLDER must exist. Prints the loop's own time in milliseconds.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::wstring Path;
  long long Size = 0;
  bool Folder = false;
};

std::wstring Wide(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

bool Load(const char* list, const std::string& folder, std::vector<Entry>& entries) {
  std::ifstream in(list);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab + 1 == line.size()) return false;
    Entry e;
    e.Size = std::stoll(line.substr(0, tab));
    std::string name = line.substr(tab + 1);
    for (char& c : name)
      if (c == '/') c = '\\';
    e.Folder = name.back() == '\\';
    if (e.Folder) name.pop_back();
    e.Path = Wide(folder + "\\" + name);
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_create LIST FOLDER\n");
    return 2;
  }
  std::vector<Entry> entries;
  if (!Load(argv[1], argv[2], entries)) {
    std::fprintf(stderr, "bare_create: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<char> piece(32768, 'x');
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  for (const Entry& e : entries) {
    if (e.Folder) {
      if (!::CreateDirectoryW(e.Path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "bare_create: cannot make a folder (error %lu)\n", ::GetLastError());
        return 1;
      }
      continue;
    }
    const HANDLE h = ::CreateFileW(e.Path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "bare_create: cannot create a file (error %lu)\n", ::GetLastError());
      return 1;
    }
    for (long long left = e.Size; left > 0;) {
      const DWORD n = left < static_cast<long long>(piece.size()) ? static_cast<DWORD>(left)
                                                                  : static_cast<DWORD>(piece.size());
      DWORD written = 0;
      if (!::WriteFile(h, piece.data(), n, &written, nullptr) || written != n) {
        std::fprintf(stderr, "bare_create: cannot write (error %lu)\n", ::GetLastError());
        return 1;
      }
      left -= n;
    }
    ::CloseHandle(h);
  }
  ::QueryPerformanceCounter(&end);
  std::printf("%.1f ms\n", 1e3 * static_cast<double>(end.QuadPart - start.QuadPart) /
                               static_cast<double>(frequency.QuadPart));
  return 0;
}
