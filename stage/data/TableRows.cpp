#include "TableRows.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

// MinGW's win32 thread model has no std::thread: there the pieces are converted in turn.
#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)
#define TABLE_ROWS_THREADS 0
#else
#define TABLE_ROWS_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace host {

namespace {

constexpr size_t ProgressStep = size_t{1} << 20;
// A piece's size, and the first part's, read in order: a piece and its lines fit in the cache.
constexpr size_t PieceSize = size_t{1} << 19;

std::string ColorText(uint32_t argb) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                  argb >> 24);
    return text;
}

// Writes each point line straight into a block: to a file, where the block goes out whole
// when it fills; or kept in memory (no file), where the block grows and holds all the lines.
class PointOutput {
  public:
    // `room`: a block to write into (its memory reused), or none.
    PointOutput(std::FILE *file, uint32_t color, std::vector<char> room = {}) : File(file), Block(std::move(room)) {
        if (Block.size() < BlockSize + LineRoom) Block.resize(BlockSize + LineRoom);
        Tail[0] = '\t';
        std::memcpy(Tail + 1, ColorText(color).data(), 8);
        std::memcpy(Tail + 9, "\r\n", 2);
    }
    // A point whose values were read from `fields`; `asRead` says which of them are written
    // as their field stands (the float writer's text already).
    void Put(const double (&xy)[2], const std::string_view (&fields)[2], const bool (&asRead)[2], char fieldDecimal,
             char decimal, bool exact) {
        if (Block.size() - Used < LineRoom) Grow(LineRoom);
        char *const start = Block.data() + Used;
        char *at = start;
        for (int k = 0; k < 2; ++k) {
            if (k == 1) *at++ = '\t';
            at = asRead[k] ? WriteFieldText(at, fields[k], fieldDecimal, decimal) : WriteNumber(at, xy[k], decimal, exact);
        }
        std::memcpy(at, Tail, sizeof Tail); // at once, with the zeros after it
        at += TailSize;
        Used += static_cast<size_t>(at - start);
        if (File != nullptr && Used >= BlockSize) Flush();
    }
    // Lines made elsewhere, after these.
    void Write(const char *lines, size_t size) {
        if (File != nullptr) {
            Flush();
            Written &= size == 0 || std::fwrite(lines, 1, size, File) == size;
            return;
        }
        if (Block.size() - Used < size) Grow(size);
        std::memcpy(Block.data() + Used, lines, size);
        Used += size;
    }
    // Writes the block to the file; false when a block could not be written, now or before.
    bool Flush() {
        if (File == nullptr) return true;
        Written &= Used == 0 || std::fwrite(Block.data(), 1, Used, File) == Used;
        Used = 0;
        return Written;
    }
    // The lines kept in memory: the first Size() bytes of the block, which Take hands over.
    size_t Size() const { return Used; }
    std::vector<char> Take() { return std::move(Block); }

  private:
    static constexpr size_t BlockSize = size_t{1} << 16;
    static constexpr size_t LineRoom = 160; // two numbers, 48 bytes of room each, and the tail
    static constexpr size_t TailSize = 11;  // TAB RRGGBBAA CR LF

    void Grow(size_t more) { Block.resize(std::max(2 * Block.size(), Used + more + BlockSize)); }

    std::FILE *File;
    char Tail[16] = {};
    std::vector<char> Block;
    size_t Used = 0;
    bool Written = true;
};

// What a run of rows gave besides its point lines; lines as its parser counts them.
struct Tally {
    size_t Points = 0;
    std::vector<int> Skipped;
    std::vector<size_t> Breaks; // the points before which a row with a missing value stood
    PlaceInTable Below[2];      // the first x and y at or below 0
    bool Failed = false;
    ConvertFailure Failure;
};

// Converts the rows of `parser` that start before `limit` (and `pending` first, when given).
// `progress`, when given, is called about every megabyte with the parser's offset.
void ReadRows(CsvParser &parser, size_t limit, const CsvFields *pending, const RowPlan &plan, ColumnReader *readers,
              PointOutput &output, Tally &tally, const std::function<void(size_t)> &progress) {
    CsvFields row;
    CsvError error;
    std::string why;
    size_t reported = 0;
    for (bool first = pending != nullptr; first || (parser.Offset() < limit && parser.Next(row, error)); first = false) {
        const CsvFields &r = first ? *pending : row;
        if (progress && parser.Offset() - reported >= ProgressStep) progress(reported = parser.Offset());
        double xy[2];
        std::string_view fields[2];
        bool asRead[2] = {false, false}, missing = false;
        for (int k = 0; k < 2 && !missing; ++k) {
            const size_t c = plan.Columns[k];
            if (c >= r.Fields.size()) {
                tally.Failed = true;
                tally.Failure = {r.Line, static_cast<int>(c + 1),
                                 "the row has " + std::to_string(r.Fields.size()) + " fields, column " +
                                     std::to_string(c + 1) + " is missing" + plan.Hint};
                return;
            }
            fields[k] = TrimBlanks(r.Fields[c]);
            if (IsMissing(fields[k])) {
                missing = true;
            } else if (!readers[k].Read(fields[k], xy[k], why)) {
                tally.Failed = true;
                tally.Failure = {r.Line, static_cast<int>(c + 1), why};
                return;
            }
            asRead[k] = readers[k].WritesAsRead();
        }
        if (missing) {
            tally.Skipped.push_back(r.Line);
            if (tally.Breaks.empty() || tally.Breaks.back() != tally.Points) tally.Breaks.push_back(tally.Points);
            continue;
        }
        for (int k = 0; k < 2; ++k) // a log axis shows no such value: where the first stands
            if (!(xy[k] > 0) && tally.Below[k].Line == 0)
                tally.Below[k] = {r.Line, static_cast<int>(plan.Columns[k] + 1)};
        output.Put(xy, fields, asRead, plan.Decimal, plan.PointDecimal, plan.Exact);
        ++tally.Points;
    }
    if (!error.Message.empty()) tally.Failed = true, tally.Failure = {error.Line, error.Column, error.Message};
}

// A piece of the table, from one line start to another, converted on its own.
struct Piece {
    size_t Begin = 0, End = 0;
    std::vector<ColumnReader> Readers; // from the state it began with to the one it leaves
    std::vector<char> Lines;           // its point lines: the first Size bytes
    size_t Size = 0;
    Tally Counted;
    int LineEnds = 0;
    bool Quoted = false; // holds a double quote: not converted on its own
    bool Done = false;
};

// Converts the rows of csv[begin, end), which starts at a line start, with a parser of its
// own: lines count from 1 and `progress` has offsets from `begin`. Gives the line ends read.
int ReadPart(std::string_view csv, size_t begin, size_t end, const CsvLayout &layout, const RowPlan &plan,
             ColumnReader *readers, PointOutput &output, Tally &tally, const std::function<void(size_t)> &progress) {
    CsvLayout own = layout;
    own.Skip = 0;
    CsvParser parser(csv.substr(begin, end - begin), own);
    ReadRows(parser, end - begin, nullptr, plan, readers, output, tally, progress);
    return parser.LineAt() - 1;
}

// Converts a piece into its own lines, unless it holds a double quote: a quoted field may
// hold line ends, so from such a piece on the table is read in order.
void ConvertPiece(std::string_view csv, const CsvLayout &layout, const RowPlan &plan, Piece &piece) {
    piece.Quoted = std::memchr(csv.data() + piece.Begin, '"', piece.End - piece.Begin) != nullptr;
    if (piece.Quoted) return;
    piece.Counted = {};
    if (piece.Lines.size() < 2 * (piece.End - piece.Begin)) // lines are longer than rows
        piece.Lines.resize(2 * (piece.End - piece.Begin));
    PointOutput output(nullptr, plan.Color, std::move(piece.Lines));
    piece.LineEnds = ReadPart(csv, piece.Begin, piece.End, layout, plan, piece.Readers.data(), output, piece.Counted,
                              nullptr);
    piece.Size = output.Size();
    piece.Lines = output.Take();
}

// Where to cut the bytes from `from` on: about every PieceSize bytes, after a line feed (the
// end of a LF or CR LF line). No cut right before a byte-order mark's bytes, which a parser
// starting there would pass over.
std::vector<Piece> CutPieces(std::string_view csv, size_t from) {
    std::vector<Piece> pieces;
    while (from < csv.size()) {
        size_t end = std::min(csv.size(), from + PieceSize);
        while (end < csv.size()) {
            const void *feed = std::memchr(csv.data() + end, '\n', csv.size() - end);
            end = feed == nullptr ? csv.size() : static_cast<size_t>(static_cast<const char *>(feed) - csv.data()) + 1;
            if (csv.substr(end, 3) != "\xEF\xBB\xBF") break;
        }
        Piece piece;
        piece.Begin = from;
        piece.End = end;
        pieces.push_back(std::move(piece));
        from = end;
    }
    return pieces;
}

// Adds `from`'s skipped rows and failure to `into`, their lines moved by `base` - 1.
void CountOn(Tally &into, const Tally &from, int base) {
    for (size_t point : from.Breaks)
        if (into.Breaks.empty() || into.Breaks.back() != into.Points + point) into.Breaks.push_back(into.Points + point);
    for (int k = 0; k < 2; ++k)
        if (into.Below[k].Line == 0 && from.Below[k].Line != 0)
            into.Below[k] = {from.Below[k].Line + base - 1, from.Below[k].Column};
    into.Points += from.Points;
    for (int line : from.Skipped) into.Skipped.push_back(line + base - 1);
    if (from.Failed) {
        into.Failed = true;
        into.Failure = from.Failure;
        if (into.Failure.Line > 0) into.Failure.Line += base - 1;
    }
}

// Converts a piece; a piece that cannot get memory for its lines fails the conversion with
// the reason (on a helper thread an exception would end the process).
void ConvertPieceOrFail(std::string_view csv, const CsvLayout &layout, const RowPlan &plan, Piece &piece) {
    try {
        ConvertPiece(csv, layout, plan, piece);
    } catch (const std::exception &e) {
        piece.Counted = {};
        piece.Counted.Failed = true;
        piece.Counted.Failure = {0, 0, std::string("cannot convert the table: ") + e.what()};
    }
}

#if TABLE_ROWS_THREADS
// Converts the pieces on `threads` threads (this one among them) and hands each to `take`
// in order; `take` returns false to stop. At most a few pieces wait to be taken, so the
// memory stays that of a few pieces' lines.
class PieceWork {
  public:
    PieceWork(std::string_view csv, const CsvLayout &layout, const RowPlan &plan, std::vector<Piece> &pieces,
              unsigned threads)
        : Csv(csv), Layout(layout), Plan(plan), Pieces(pieces), Window(2 * size_t{threads} + 2) {
        for (unsigned i = 1; i < threads && i < Pieces.size(); ++i) Helpers.emplace_back([this] { Help(); });
    }
    ~PieceWork() {
        {
            std::lock_guard<std::mutex> hold(Lock);
            Stop = true;
            Changed.notify_all();
        }
        for (std::thread &t : Helpers) t.join();
    }
    PieceWork(const PieceWork &) = delete;
    PieceWork &operator=(const PieceWork &) = delete;

    template <typename Take> void Run(Take take) {
        for (size_t i = 0; i < Pieces.size(); ++i) {
            WaitFor(i);
            const bool more = take(Pieces[i]);
            std::lock_guard<std::mutex> hold(Lock);
            Spare.push_back(std::move(Pieces[i].Lines)); // its room, for a piece to come
            Taken = i + 1;
            Changed.notify_all();
            if (!more) break;
        }
    }

  private:
    bool HasRoom() const { return Next < Pieces.size() && Next < Taken + Window; }

    // Converts piece `index` with the lock let go meanwhile.
    void Convert(std::unique_lock<std::mutex> &hold, size_t index) {
        if (!Spare.empty()) {
            Pieces[index].Lines = std::move(Spare.back());
            Spare.pop_back();
        }
        hold.unlock();
        ConvertPieceOrFail(Csv, Layout, Plan, Pieces[index]);
        hold.lock();
        Pieces[index].Done = true;
        Changed.notify_all();
    }

    // Converts pieces, when there is room, until piece `i` is done.
    void WaitFor(size_t i) {
        std::unique_lock<std::mutex> hold(Lock);
        while (!Pieces[i].Done) {
            if (HasRoom()) Convert(hold, Next++);
            else Changed.wait(hold);
        }
    }

    void Help() {
        std::unique_lock<std::mutex> hold(Lock);
        for (;;) {
            Changed.wait(hold, [this] { return Stop || Next >= Pieces.size() || HasRoom(); });
            if (Stop || Next >= Pieces.size()) return;
            Convert(hold, Next++);
        }
    }

    std::string_view Csv;
    const CsvLayout &Layout;
    const RowPlan &Plan;
    std::vector<Piece> &Pieces;
    const size_t Window;
    std::mutex Lock;
    std::condition_variable Changed;
    size_t Next = 0, Taken = 0;
    bool Stop = false;
    std::vector<std::vector<char>> Spare; // the lines' room of pieces taken
    std::vector<std::thread> Helpers;
};

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }
#else
// The pieces converted in turn on this thread and handed to `take` in order.
class PieceWork {
  public:
    PieceWork(std::string_view csv, const CsvLayout &layout, const RowPlan &plan, std::vector<Piece> &pieces, unsigned)
        : Csv(csv), Layout(layout), Plan(plan), Pieces(pieces) {}
    template <typename Take> void Run(Take take) {
        std::vector<char> room; // the lines' room, from piece to piece
        for (Piece &piece : Pieces) {
            piece.Lines = std::move(room);
            ConvertPieceOrFail(Csv, Layout, Plan, piece);
            if (!take(piece)) break;
            room = std::move(piece.Lines);
        }
    }

  private:
    std::string_view Csv;
    const CsvLayout &Layout;
    const RowPlan &Plan;
    std::vector<Piece> &Pieces;
};

unsigned Cores() { return 1; }
#endif

} // namespace

bool ConvertRows(std::string_view csv, const CsvLayout &layout, CsvParser &parser, const CsvFields *pending,
                 const RowPlan &plan, ColumnReader (&readers)[2], std::FILE *out, ConvertResult &result,
                 ConvertFailure &failure, const std::function<void(size_t)> &progress) {
    PointOutput output(out, plan.Color);
    Tally tally;
    ReadRows(parser, parser.Offset() + PieceSize, pending, plan, readers, output, tally, progress);
    // Pieces start at line starts: the parser stops after a row's line end (or at the end).
    std::vector<Piece> pieces = tally.Failed ? std::vector<Piece>{} : CutPieces(csv, parser.Offset());
    if (!pieces.empty()) {
        const std::vector<ColumnReader> start(std::begin(readers), std::end(readers));
        for (Piece &piece : pieces) piece.Readers = std::vector<ColumnReader>(start);
        int base = parser.LineAt();
        size_t reported = parser.Offset();
        const unsigned threads = Cores();
        PieceWork work(csv, layout, plan, pieces, threads);
        work.Run([&](Piece &piece) {
            if (piece.Quoted) { // the rest in order
                Tally rest;
                ReadPart(csv, piece.Begin, csv.size(), layout, plan, readers, output, rest, [&](size_t done) {
                    if (progress) progress(piece.Begin + done);
                });
                CountOn(tally, rest, base);
                return false;
            }
            // Begun from another state than the pieces before left: again, from theirs.
            if (!readers[0].SameKind(start[0]) || !readers[1].SameKind(start[1])) {
                piece.Readers = std::vector<ColumnReader>(std::begin(readers), std::end(readers));
                ConvertPiece(csv, layout, plan, piece);
            }
            for (int k = 0; k < 2; ++k) readers[k].Follow(piece.Readers[static_cast<size_t>(k)]);
            output.Write(piece.Lines.data(), piece.Size);
            CountOn(tally, piece.Counted, base);
            base += piece.LineEnds;
            if (progress && piece.End - reported >= ProgressStep) progress(reported = piece.End);
            return !tally.Failed;
        });
    }
    result.Points = tally.Points;
    result.Skipped = std::move(tally.Skipped);
    result.Breaks = std::move(tally.Breaks);
    for (int k = 0; k < 2; ++k) result.Below[k] = tally.Below[k];
    if (tally.Failed) return failure = tally.Failure, false;
    if (!output.Flush()) return failure = {0, 0, "cannot write the point file"}, false;
    if (out == nullptr) result.PointFile.assign(output.Take().data(), output.Size());
    return true;
}

} // namespace host
