/*
 * Writes and checks the list of files that marks a part as finished. Sizes and checksums are taken
 * from the files on disk, saved as one tab-separated line per file with a closing "end" line, and
 * later parsed back and compared with the folder. The closing line and the rename into place both
 * keep a half-written list from being accepted.
 */
#include "PartRecord.h"

#include <libdeflate.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace host::batch {

namespace {

// Reads in blocks of 1 MiB, passing the CRC so far into each call, so the result equals that of
// one pass over the whole file. A short read can mean the end or an error, which ferror tells
// apart.
bool FileCrc(const std::string &path, uint64_t &size, uint32_t &crc) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<char> buffer(1 << 20);
    crc = 0, size = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        crc = libdeflate_crc32(crc, buffer.data(), n);
        size += n;
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace

bool RecordFiles(const std::string &folder, const std::vector<std::string> &names, std::vector<FileRecord> &records,
                 std::string &error) {
    records.clear();
    if (names.empty()) {
        error = "the render wrote nothing";
        return false;
    }
    for (const std::string &name : names) {
        FileRecord r;
        r.Name = name;
        // FileCrc runs first because it fills in the size tested after it; an empty file is
        // refused like a missing one.
        if (!FileCrc(folder + "/" + name, r.Size, r.Crc) || r.Size == 0) {
            error = "the render wrote no " + name;
            return false;
        }
        records.push_back(r);
    }
    return true;
}

bool WriteRecord(const std::string &path, const std::vector<FileRecord> &records, std::string &error) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        char crc[16];
        for (const FileRecord &r : records) {
            std::snprintf(crc, sizeof crc, "%08x", r.Crc);
            // The name comes last since the reader splits at the first two tabs alone, so a tab in
            // a name survives. A CRC of 0xbeef is written as 0000beef.
            out << r.Size << '\t' << crc << '\t' << r.Name << '\n';
        }
        out << "end\n"; // a record cut short is no record
        // Buffered bytes may reach the disk no earlier than close, so the stream is tested after
        // it and a full disk is noticed before the rename.
        out.close();
        if (!out) {
            error = "cannot write " + temp;
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// On false, `records` may hold the lines read before the fault, so use it after true alone.
bool ReadRecord(const std::string &path, std::vector<FileRecord> &records) {
    records.clear();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "end") return !records.empty();
        // Without a first tab, b becomes npos as well, and the single test below covers both.
        const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) return false;
        FileRecord r;
        // stoull and stoul throw on text that is no number or is out of range; that makes the
        // record damaged, not the program end.
        try {
            r.Size = std::stoull(line.substr(0, a));
            r.Crc = static_cast<uint32_t>(std::stoul(line.substr(a + 1, b - a - 1), nullptr, 16));
        } catch (...) {
            return false;
        }
        r.Name = line.substr(b + 1);
        records.push_back(r);
    }
    return false;
}

bool Verified(const std::string &folder, const std::string &recordPath, Check check, std::string &why) {
    std::vector<FileRecord> records;
    if (!ReadRecord(recordPath, records)) {
        why = "no record";
        return false;
    }
    for (const FileRecord &r : records) {
        const std::string path = folder + "/" + r.Name;
        struct stat st {};
        // The cheap size test comes first, so a file of the wrong size is never read through for
        // its CRC.
        if (stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != r.Size) {
            why = path + " is missing or has another size than its record";
            return false;
        }
        uint64_t size = 0;
        uint32_t crc = 0;
        if (check == Check::Contents && (!FileCrc(path, size, crc) || size != r.Size || crc != r.Crc)) {
            why = path + " differs from its record";
            return false;
        }
    }
    return true;
}

} // namespace host::batch
