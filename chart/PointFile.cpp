#include "PointFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "PluginCore.h"
#include "Regional.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace framework;

namespace chart {

char PathDelimiter = '\\';

namespace {

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

constexpr size_t ChunkBytes = 1 << 20;
// A number field longer than this is no number a data file means; it is not kept whole.
constexpr size_t MaxNumberField = 4096;
constexpr size_t MaxNumberText = 1024; // after trimming
constexpr size_t ColorDigits = 8;

// ---- the open file, behind the platform ----
#if defined(_WIN32)
class TPointFile {
  public:
    // False: nothing to load (no file, or not a plain file). Throws when it cannot open it.
    bool Open(const PluginString &path) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        Handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (Handle == INVALID_HANDLE_VALUE) throw PluginFailure("Unable to open file \"", path.c_str(), "\"");
        LARGE_INTEGER size;
        Size = GetFileSizeEx(Handle, &size) ? size.QuadPart : 0;
        return GetFileType(Handle) == FILE_TYPE_DISK;
    }
    ~TPointFile() {
        if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    }
    size_t Read(int64_t at, char *to, size_t count) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(Handle, to, static_cast<DWORD>(count), &got, &where)) return 0;
        return got;
    }
    int64_t Size = 0;

  private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
};
#else
class TPointFile {
  public:
    bool Open(const PluginString &path) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        // Non-blocking, so that a FIFO at the path cannot stall the host.
        Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (Fd < 0) throw PluginFailure("Unable to open file \"", path.c_str(), "\"");
        if (fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // Others may read the file meanwhile; writers that lock it are kept out.
        flock(Fd, LOCK_SH | LOCK_NB);
        Size = st.st_size;
        return true;
    }
    ~TPointFile() {
        if (Fd >= 0) close(Fd); // also drops the lock
    }
    size_t Read(int64_t at, char *to, size_t count) {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = pread(Fd, to + done, count - done, at + static_cast<int64_t>(done));
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }
    int64_t Size = 0;

  private:
    int Fd = -1;
};
#endif

// One field of the line being read. While the field lies inside the chunk in hand it
// only points there; a field that runs on past the chunk's end is copied and grows in
// its own buffer (number fields up to a cap, the colour field as far as its length
// matters; the rest is only counted).
struct TField {
    const char *Ptr = nullptr;
    size_t Length = 0;
    size_t Kept = 0;
    bool Owned = false;
    char Text[MaxNumberField];

    void Take(const char *from, size_t count, size_t cap) {
        if (Length == 0 && !Owned) {
            Ptr = from;
            Length = Kept = count;
            return;
        }
        Own(cap);
        const size_t room = Kept < cap ? cap - Kept : 0;
        const size_t take = count < room ? count : room;
        std::memcpy(Text + Kept, from, take);
        Kept += take;
        Length += count;
    }
    // Copies a field that points into the chunk before the chunk is overwritten.
    void Own(size_t cap) {
        if (Owned) return;
        Kept = Length < cap ? Length : cap;
        if (Kept > 0) std::memmove(Text, Ptr, Kept);
        Ptr = Text;
        Owned = true;
    }
    std::string_view View() const { return {Ptr, Kept}; }
    bool Whole() const { return Kept == Length; }
    void Clear() {
        Ptr = nullptr;
        Length = Kept = 0;
        Owned = false;
    }
};

// Counts CR bytes eight at a time: a byte equal to CR turns to zero under XOR, and the
// zero-byte test marks it with its high bit.
size_t CountLineEnds(const char *data, size_t n) {
    constexpr uint64_t Highs = 0x8080808080808080ull, CRs = 0x0D0D0D0D0D0D0D0Dull;
    size_t count = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        const uint64_t x = word ^ CRs;
        // Exact per-byte zero test (no borrow between bytes): high bit set where x byte is 0.
        const uint64_t zero = ~(((x & ~Highs) + ~Highs) | x | ~Highs);
        count += static_cast<size_t>(__builtin_popcountll(zero));
    }
    for (; i < n; ++i) count += data[i] == '\r';
    return count;
}

size_t FieldCap(int k) { return k == 2 ? ColorDigits + 1 : MaxNumberField; }

// The parser's state across chunks: fields, field index, and a CR waiting for its LF.
struct TLineReader : TPluginObject {
    TField Fields[3];
    int K = 0;
    bool AfterCR = false;
};

} // namespace

// ---- paths ----

bool HasDriveColon(std::string_view text) { return text.find(':') != std::string_view::npos; }

bool IsRooted(std::string_view text) {
#if defined(_WIN32)
    return HasDriveColon(text);
#else
    return HasDriveColon(text) || (!text.empty() && text.front() == '/');
#endif
}

void ChooseDelimiter(std::string_view basePath) {
    PathDelimiter = basePath.find('/') != std::string_view::npos ? '/' : '\\';
}

void StripLastDir(PluginString &r) {
    const size_t length = r.size();
    if (length == 0) return;
    // Positions count from 1, as the folder rules are written.
    auto at = [&](size_t position) { return r[position - 1]; };
    const size_t e = IsDelimiter(at(length)) ? length - 1 : length;
    size_t p = 0;
    for (size_t position = e; position >= 2; --position)
        if (IsDelimiter(at(position))) {
            p = position;
            break;
        }
    if (p == 0) return;
    bool another = false;
    if (p == 2) another = IsDelimiter(at(1));
#if !defined(_WIN32)
    // A POSIX root '/' stands at position 1; the folder directly below it stays, as one
    // directly below a drive root does, but deeper folders may go.
    if (at(1) == '/') another = true;
#endif
    for (size_t position = p - 1; position >= 2 && !another; --position) another = IsDelimiter(at(position));
    if (!another) return; // a folder directly below a root is never removed
    r.resize(p);
}

PluginString HostExecutableFolder() {
    char buffer[4096];
#if defined(_WIN32)
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n >= sizeof buffer) n = 0;
    std::string_view exe(buffer, n);
#else
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    std::string_view exe(buffer, n > 0 && static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : 0);
#endif
    const size_t last = exe.find_last_of("\\/:");
    return last == std::string_view::npos ? PluginString() : PluginString(exe.substr(0, last + 1));
}

void ResolvePath(std::string_view base, std::string_view name, PluginString &r) {
    ChooseDelimiter(base);
    if (IsRooted(name)) {
        r.assign(name);
        return;
    }
    if (IsRooted(base)) {
        r.assign(base.substr(0, base.find_last_of("\\/:") + 1));
    } else {
        r = HostExecutableFolder();
        // Without a base path there is nothing to choose the delimiter from but the
        // executable's own folder.
        if (base.empty()) ChooseDelimiter(r);
        if (!r.empty() && IsDelimiter(r.back())) r.pop_back();
        if (base.empty() || !IsDelimiter(base.front())) r += PathDelimiter;
        r.append(base);
    }
    if (r.empty() || !IsDelimiter(r.back())) r += PathDelimiter;
    size_t i = 0;
    for (; i < name.size() && (name[i] == '.' || IsDelimiter(name[i])); ++i)
        if (name[i] == '.' && i + 1 < name.size() && name[i + 1] == '.') StripLastDir(r);
    r.append(name.substr(i));
}

// ---- fields ----

namespace {
struct THexTable {
    uint8_t Value[256] = {};
    constexpr THexTable() {
        for (int c = '0'; c <= '9'; ++c) Value[c] = static_cast<uint8_t>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) Value[c] = static_cast<uint8_t>(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c) Value[c] = static_cast<uint8_t>(c - 'a' + 10);
    }
};
constexpr THexTable Hex;
} // namespace

uint8_t HexDigit(char c) { return Hex.Value[static_cast<unsigned char>(c)]; }

uint32_t HexToColor(std::string_view t) {
    if (t.size() != ColorDigits) return 0;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(HexDigit(t[i]) * 16 + HexDigit(t[i + 1])); };
    return (byte(6) << 24) | (byte(0) << 16) | (byte(2) << 8) | byte(4);
}

namespace {

// Converts text that uses '.' as its decimal separator. from_chars reads the decimal
// syntax itself; what it would also take (a leading '+' aside, "inf", "nan") is refused
// here, and so is anything it leaves unread.
bool HasNegativeExponent(std::string_view s) {
    const size_t e = s.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
}

bool Convert(const char *first, const char *last, float &value) {
    const char *p = first;
    if (p < last && *p == '+') {
        ++p;
        if (p < last && *p == '-') return false;
    }
    const char *digits = p < last && *p == '-' ? p + 1 : p;
    if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
    float parsed = 0.0f;
    const auto r = std::from_chars(p, last, parsed, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a float is zero; too large is no number a float can hold.
        double wide = 0.0;
        const auto w = std::from_chars(p, last, wide, std::chars_format::general);
        const bool tiny = w.ec == std::errc() ? std::fabs(wide) < 1.0
                                              : HasNegativeExponent(std::string_view(p, static_cast<size_t>(last - p)));
        if (!tiny || (w.ec == std::errc() && w.ptr != last)) return false;
        parsed = *p == '-' ? -0.0f : 0.0f;
    } else if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool ParseNumber(std::string_view field, float &value) {
    size_t first = 0, last = field.size();
    while (first < last && static_cast<unsigned char>(field[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(field[last - 1]) <= ' ') --last;
    const std::string_view s = field.substr(first, last - first);
    if (s.empty() || s.size() > MaxNumberText) return false;

    const TRegional &regional = Regional();
    const std::string_view thousands(regional.Thousands);
    if (!thousands.empty() && s.find(thousands) != std::string_view::npos) return false;
    if (regional.Decimal[0] == '.' && regional.Decimal[1] == '\0')
        return Convert(s.data(), s.data() + s.size(), value);

    // Another decimal separator: a '.' makes the field no number; the separator becomes '.'.
    if (s.find('.') != std::string_view::npos) return false;
    const std::string_view decimal(regional.Decimal);
    char text[MaxNumberText];
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, decimal.size(), decimal) == 0) {
            text[n++] = '.';
            i += decimal.size();
        } else {
            text[n++] = s[i++];
        }
    }
    return Convert(text, text + n, value);
}

// ---- loading ----

bool ReadPointFile(const PluginString &path, float z, PluginVector<TColorVertex> &points, TReadReport *report) {
    TReadReport local;
    TReadReport &r = report != nullptr ? *report : local;
    r = TReadReport{};
    TPointFile file;
    if (!file.Open(path)) return false;
    r.FileSize = static_cast<uint64_t>(file.Size);
    // Reading stops at the file's size minus 1: its last byte counts only as the LF of a CR.
    const int64_t limit = file.Size - 1;
    if (limit <= 0) {
        r.UnreadTail = r.FileSize;
        return true;
    }

    // A chunk no larger than the file: small files take little memory.
    const size_t chunkBytes = static_cast<size_t>(std::min<int64_t>(ChunkBytes, file.Size));
    PluginVector<char> chunk(chunkBytes);
    // First pass: every point ends in a CR, so their count bounds the points to come and
    // Points grows once, to its final size.
    size_t lineEnds = 0;
    for (int64_t at = 0; at < limit;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkBytes), limit - at));
        const size_t got = file.Read(at, chunk.data(), want);
        if (got == 0) break;
        lineEnds += CountLineEnds(chunk.data(), got);
        at += static_cast<int64_t>(got);
    }
    points.reserve(points.size() + lineEnds);

    std::unique_ptr<TLineReader> reader(new TLineReader); // the fields' text is too large for the stack
    TLineReader &st = *reader;
    auto stop = [&](TStopReason reason) {
        r.Stopped = true;
        r.Reason = reason;
    };
    for (int64_t at = 0; at < limit && !r.Stopped;) {
        // The chunk may hold the byte at `limit`: a CR before it looks at it for its LF.
        const size_t got =
            file.Read(at, chunk.data(), static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkBytes), file.Size - at)));
        if (got == 0) break;
        const char *buf = chunk.data();
        const size_t end = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(got), limit - at));
        size_t i = 0;
        if (st.AfterCR) {
            st.AfterCR = false;
            if (buf[0] == '\n') i = 1;
            r.LineStart = static_cast<uint64_t>(at) + i;
        }
        auto endPoint = [&](size_t afterCR) {
            i = afterCR;
            if (i < got) {
                if (buf[i] == '\n') ++i;
                r.LineStart = static_cast<uint64_t>(at) + i;
            } else {
                st.AfterCR = true;
            }
        };
        while (i < end) {
            // Fast path: a whole well-formed line inside the chunk, read in place.
            if (st.K == 0 && st.Fields[0].Length == 0) {
                const char *p = buf + i, *last = buf + end;
                const char *t1 = p;
                while (t1 < last && *t1 != '\t' && *t1 != '\r') ++t1;
                const char *t2 = t1 + 1;
                while (t2 < last && *t2 != '\t' && *t2 != '\r') ++t2;
                const char *cr = t2 + 1;
                while (cr < last && *cr != '\t' && *cr != '\r') ++cr;
                float x, y;
                if (cr < last && *t1 == '\t' && *t2 == '\t' && *cr == '\r' &&
                    ParseNumber(std::string_view(p, static_cast<size_t>(t1 - p)), x) &&
                    ParseNumber(std::string_view(t1 + 1, static_cast<size_t>(t2 - t1 - 1)), y)) {
                    const size_t colorLength = static_cast<size_t>(cr - t2 - 1);
                    points.push_back({x, y, z, colorLength == ColorDigits ? HexToColor(std::string_view(t2 + 1, ColorDigits)) : 0});
                    endPoint(static_cast<size_t>(cr - buf) + 1);
                    continue;
                }
                // Otherwise the general reader below takes the line from its start.
            }
            size_t j = i;
            while (j < end && buf[j] != '\t' && buf[j] != '\r') ++j;
            if (j > i) st.Fields[st.K].Take(buf + i, j - i, FieldCap(st.K));
            if (j == end) {
                i = j;
                break;
            }
            i = j + 1;
            if (buf[j] == '\t') {
                if (++st.K == 3) {
                    stop(TStopReason::ThirdTab);
                    break;
                }
                continue;
            }
            // CR: a point, unless the line holds exactly one TAB or a field is no number.
            // The half-read point of a failing line is not kept.
            float x, y;
            if (st.K == 1) {
                stop(TStopReason::OneTab);
                break;
            }
            if (!st.Fields[0].Whole() || !ParseNumber(st.Fields[0].View(), x)) {
                stop(st.K == 0 && st.Fields[0].Length == 0 ? TStopReason::EmptyLine : TStopReason::BadX);
                break;
            }
            if (!st.Fields[1].Whole() || !ParseNumber(st.Fields[1].View(), y)) {
                stop(st.K == 0 ? TStopReason::NoTab : TStopReason::BadY);
                break;
            }
            const TField &color = st.Fields[2];
            points.push_back({x, y, z, color.Length == ColorDigits ? HexToColor(color.View()) : 0});
            for (TField &f : st.Fields) f.Clear();
            st.K = 0;
            endPoint(i);
        }
        at += static_cast<int64_t>(i);
        // The next read overwrites the chunk: fields begun in it keep their own copy.
        for (int k = 0; k < 3; ++k)
            if (st.Fields[k].Length > 0) st.Fields[k].Own(FieldCap(k));
    }
    if (!r.Stopped) r.UnreadTail = r.FileSize > r.LineStart ? r.FileSize - r.LineStart : 0;
    return true;
}

void LoadPointFile(TLinova_Line &line, const PluginString &path) {
    if (!ReadPointFile(path, line.Chart->PlotZ, line.Points, nullptr)) return;
    // Rebuild the whole buffer, so that it always holds exactly the points.
    ReleaseRef(line.PointBuffer);
    const uint64_t bytes = static_cast<uint64_t>(line.Points.size()) * sizeof(TColorVertex);
    if (bytes == 0 || bytes > UINT32_MAX || Device == nullptr) return;
    Device->CreateVertexBuffer(static_cast<UINT>(bytes), D3DUSAGE_WRITEONLY, ChartFVF, D3DPOOL_DEFAULT, &line.PointBuffer,
                               nullptr);
    void *data = nullptr;
    if (line.PointBuffer == nullptr || line.PointBuffer->Lock(0, static_cast<UINT>(bytes), &data, 0) < 0 || data == nullptr)
        return;
    std::memcpy(data, line.Points.data(), static_cast<size_t>(bytes));
    line.PointBuffer->Unlock();
}

} // namespace chart
