/*
 * Turns one annotation statement of a scene into a record filed under the name of its chart.
 * ReadAnnotation takes the chart from the first token, wraps the rest in a Params and branches on
 * the verb to a helper that fills an Annotation or a Counter. A bad value is reported and reading
 * goes on, so one statement can give several messages, and the record is stored all the same.
 * CheckAllUsed comes last, once the branch has asked for its keys.
 */
#include "AnnotateStatements.h"

#include <cmath>

#include "TableDates.h"

namespace host::annotate {

namespace {

// The index of the word is cast to NotePlace, so the order must be that enum's: "above-right" is
// 2, as AboveRight is.
const std::vector<std::string> NotePlaces = {"auto",  "above",      "above-right", "right",     "below-right",
                                             "below", "below-left", "left",        "above-left"};
const std::vector<std::string> Corners = {"top-left", "top-right", "bottom-left", "bottom-right"};

// A required value on the x axis (number or date), or on the y axis (number); false, reported,
// when missing or bad.
bool ReadValue(Params &p, const std::string &key, bool dates, double &out, const Token &verb,
               std::vector<SceneError> &errors, int line, const std::string &what) {
    const Token *t = p.Find(key);
    // With no token to point at, a missing key is reported at the verb's column.
    if (t == nullptr) {
        errors.push_back({line, verb.Column, verb.Text + " needs " + key + "=, " + what});
        return false;
    }
    const bool ok = dates ? ParseAxisValue(t->Value, out) : ParseDouble(t->Value, out);
    if (!ok)
        p.Error(*t, key + " must be " + (dates ? "a number or a date (2008-09-15)" : "a number") + ", not '" + t->Value + "'");
    return ok;
}

// at=, when=, over=, ease= and line= of every annotation.
uint32_t ReadStart(Params &p, uint32_t now) {
    if (const Token *t = p.Find("at")) {
        std::string why;
        if (!ParseTime(t->Value, now, why)) p.Error(*t, "at: " + why);
    }
    return now;
}

void ReadAppear(Params &p, uint32_t now, Appear &show) {
    show.At = ReadStart(p, now);
    show.WhenReached = p.Choice("when", {"time", "reached"}, 0) == 1;
    show.Over = p.Duration("over");
    show.Ease = p.Ease("ease");
    show.Line = p.Text("line", "");
}

void ReadNote(Params &p, const Token &verb, int line, Annotation &a, std::vector<SceneError> &errors) {
    ReadValue(p, "x", true, a.X, verb, errors, line, "the x of its point");
    if (p.Find("y") != nullptr) a.HasY = ReadValue(p, "y", false, a.Y, verb, errors, line, "");
    // line= serves a note twice: the head that when=reached waits for, and the line whose value
    // stands in for a missing y.
    a.OfLine = a.Show.Line;
    // A y= that was given but could not be read is already reported, so only a y that is absent
    // counts here.
    if (!a.HasY && a.OfLine.empty() && p.Find("y") == nullptr)
        errors.push_back({line, verb.Column, "note needs y= or line=LINE (whose value at x it points at)"});
    a.Place = static_cast<NotePlace>(p.Choice("place", NotePlaces, 0));
    if (a.Text.empty()) errors.push_back({line, verb.Column, "note needs text=, what it says"});
}

void ReadBand(Params &p, const Token &verb, int line, Annotation &a, std::vector<SceneError> &errors) {
    a.AlongY = p.Choice("axis", {"x", "y"}, 0) == 1;
    const bool from = ReadValue(p, "from", !a.AlongY, a.From, verb, errors, line, "where the band starts");
    const bool to = ReadValue(p, "to", !a.AlongY, a.To, verb, errors, line, "where the band ends");
    // Compared only when both could be read: two unread ends are both 0 and would look like a band
    // without width. from= may be the larger, since the layout swaps them.
    if (from && to && a.From == a.To)
        if (const Token *t = p.Find("to")) p.Error(*t, "to must differ from from=: a band has a width");
    if (p.Find("fill") != nullptr) a.Color = p.Color("fill", 0), a.HasColor = true;
}

void ReadCounter(Params &p, uint32_t now, Counter &c) {
    c.At = ReadStart(p, now);
    c.Over = p.Duration("over");
    c.Ease = p.Ease("ease");
    c.OfLine = p.Text("line", "");
    const Token *from = p.Find("from"), *to = p.Find("to");
    // True when exactly one of the two is given; the error goes to the one that is there, and
    // Between stays false.
    if ((from == nullptr) != (to == nullptr)) {
        p.Error(from != nullptr ? *from : *to, "a counter between two numbers needs both from= and to=");
    } else if (from != nullptr) {
        c.Between = true;
        c.From = p.Number("from", 0);
        c.To = p.Number("to", 0);
    }
    c.Place = static_cast<Corner>(p.Choice("place", Corners, 0));
    if (const Token *t = p.Find("size")) {
        const double size = p.Number("size", 0);
        // A size out of range leaves Size at 0, which the layout takes as its default.
        if (size >= 4 && size <= 400) c.Size = size;
        else p.Error(*t, "size must be points from 4 to 400, not '" + t->Value + "'");
    }
    if (p.Find("color") != nullptr) c.Color = p.Color("color", 0), c.HasColor = true;
    ReadValueLook(p, c.Value);
}

} // namespace

bool ParseAxisValue(const std::string &text, double &value) {
    // The number comes first, so a bare 2008 is read as 2008, the same as that year on an axis of
    // dates.
    return ParseDouble(text, value) || ParseIsoDate(text, value);
}

void ReadValueLook(Params &p, chrome::ValueLook &v) {
    if (const Token *t = p.Find("format")) {
        const std::vector<std::string> kinds = {"auto", "number", "si", "percent", "date"};
        v.HasKind = true;
        // A percent sign marks a date pattern such as %Y; the word "percent" has none and goes to
        // the list.
        if (t->Value.find('%') != std::string::npos) {
            v.Kind = chrome::LabelKind::Date, v.DateFormat = t->Value;
        } else {
            // Cast from the index, so `kinds` must keep the order of LabelKind.
            v.Kind = static_cast<chrome::LabelKind>(p.Choice("format", kinds, 0));
        }
    }
    if (const Token *t = p.Find("decimals")) {
        const double d = p.Number("decimals", -1);
        // 2.5 passes the range but fails the comparison with its floor.
        if (d >= 0 && d <= 12 && d == std::floor(d)) v.Decimals = static_cast<int>(d);
        else p.Error(*t, "decimals must be a whole number from 0 to 12");
    }
    // The flag is kept apart from the text so that an empty prefix= can still replace the axis'
    // own.
    if (p.Find("prefix") != nullptr) v.Prefix = p.Text("prefix", ""), v.HasPrefix = true;
    if (p.Find("suffix") != nullptr) v.Suffix = p.Text("suffix", ""), v.HasSuffix = true;
}

bool IsAnnotationVerb(const std::string &verb) {
    // ReadAnnotation treats what is not a counter, note, marker or band as a refline, so a verb
    // added here needs its own branch there.
    return verb == "note" || verb == "marker" || verb == "band" || verb == "refline" || verb == "counter";
}

void ReadAnnotation(const Token &verb, const std::vector<Token> &rest, int line, uint32_t now, Annotations &out,
                    std::vector<chrome::LookUse> &uses, std::vector<SceneError> &errors) {
    const std::string &v = verb.Text;
    if (rest.empty() || rest[0].Keyed) {
        errors.push_back({line, verb.Column, v + " needs the name of a chart"});
        return;
    }
    const std::string &chart = rest[0].Text;
    uses.push_back({v, chart, false, line, rest[0].Column, {}});
    Params p(std::vector<Token>(rest.begin() + 1, rest.end()), line, errors);
    if (const Token *t = p.Find("line")) uses.push_back({v, t->Value, true, line, t->ValueColumn, chart});
    ChartAnnotations &charted = out[chart];
    if (v == "counter") {
        Counter c;
        c.Line = line, c.Column = verb.Column;
        ReadCounter(p, now, c);
        charted.Counters.push_back(c);
        p.CheckAllUsed(v);
        return;
    }
    Annotation a;
    a.Line = line, a.Column = verb.Column;
    ReadAppear(p, now, a.Show);
    a.Text = p.Text("text", "");
    if (v == "note") {
        ReadNote(p, verb, line, a, errors);
    } else if (v == "marker") {
        a.What = Kind::Marker;
        ReadValue(p, "x", true, a.X, verb, errors, line, "where the event is");
    } else if (v == "band") {
        a.What = Kind::Band;
        ReadBand(p, verb, line, a, errors);
    } else {
        a.What = Kind::RefLine;
        ReadValue(p, "y", false, a.Y, verb, errors, line, "the value it marks");
        a.Dashed = p.Choice("style", {"dashed", "solid"}, 0) == 0;
    }
    // A band is left out because its colour comes from fill=.
    if (v != "band" && p.Find("color") != nullptr) a.Color = p.Color("color", 0), a.HasColor = true;
    if (a.Show.WhenReached && (a.What == Kind::RefLine || (a.What == Kind::Band && a.AlongY)))
        if (const Token *t = p.Find("when"))
            p.Error(*t, "when=reached waits for the reveal to reach an x, and " +
                            std::string(a.What == Kind::RefLine ? "a reference line" : "a band across y") +
                            " has none (at= gives its time)");
    charted.Items.push_back(std::move(a));
    p.CheckAllUsed(v);
}

} // namespace host::annotate
