// A part's record: the name, size and CRC-32 of every file of a finished part, written after
// the part's output took its place. A part counts as done only while its files match its
// record, so a part that stopped half-way (no record) or was damaged since is rendered again,
// and never taken by the collect step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::batch {

struct FileRecord {
    std::string Name; // inside the part's folder
    uint64_t Size = 0;
    uint32_t Crc = 0;
};

// Records the files `names` of `folder`; false, with `error`, when there are none or one is
// missing or empty.
bool RecordFiles(const std::string &folder, const std::vector<std::string> &names, std::vector<FileRecord> &records,
                 std::string &error);
// Writes the record to `path` whole (a new file renamed into place).
bool WriteRecord(const std::string &path, const std::vector<FileRecord> &records, std::string &error);
// Reads a record; false when there is none or it is damaged.
bool ReadRecord(const std::string &path, std::vector<FileRecord> &records);

enum class Check { Sizes, Contents };
// True when `folder` holds every file of the record at `recordPath` with its size (and with
// Contents, its CRC-32 too); `why` says what differs otherwise.
bool Verified(const std::string &folder, const std::string &recordPath, Check check, std::string &why);

} // namespace host::batch
