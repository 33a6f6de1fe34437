// A table file's bytes for reading from start to end: mapped into memory where the platform
// can (the pages are the file's own, read ahead and dropped behind as the reading goes), read
// whole otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

class TableFile {
  public:
    explicit TableFile(const std::string &path);
    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    bool Ok() const { return Ready; }
    const std::string &Error() const { return Why; }
    std::string_view Text() const { return {Data, Size}; }
    // The bytes before `offset` are read and not needed again: their memory may go.
    void Done(size_t offset);

  private:
    const char *Data = "";
    size_t Size = 0, Dropped = 0;
    bool Ready = false, Mapped = false;
    std::string Whole; // the bytes, where they are not mapped
    std::string Why;
};

} // namespace host
