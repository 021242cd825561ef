// Scripted runs: the parser, the running script, and the dumps.
#include "platform/script.h"

#include "platform/dos.h"

#include "platform/host_input.h"

#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/render.h"
#include "platform/video.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <strings.h>

namespace {

// `events` stays whole during the run and `next` is the index of the first one not yet delivered.
// Waiting keys have already been passed by `next`, so they count as neither finished nor lost
// until they are typed.
struct Running {
    bool loaded = false;
    std::vector<ScriptEvent> events;
    std::vector<ScriptEvent> end_dumps;
    size_t next = 0;
    std::string file;
    // Keys delivered while the type-ahead was full, oldest first: they go
    // into it, in order, as the program makes room.
    std::deque<ScriptEvent> waiting_keys;
};

Running running;

// The table is built on the first call, not at a fixed point of start-up. Static objects such as
// `built_in_dumps` register their dumps before main, in whatever order the files are initialised,
// and would otherwise risk using a map not yet constructed.
std::map<std::string, ScriptDump>& dumps()
{
    static std::map<std::string, ScriptDump> table;
    return table;
}

// The "at end" dumps of the script being parsed.
std::vector<ScriptEvent> end_dumps;

// The longest wait one line may ask for: a day of BIOS ticks.
constexpr long MAX_WAIT_TICKS = 1573040;

// Holds a reference, so the line must outlive the reader. The words it hands out are copies.
struct LineReader {
    const std::string& line;
    size_t at = 0;

    void skip_blanks()
    {
        while (at < line.size() && std::isspace(uint8_t(line[at]))) ++at;
    }
    bool done()
    {
        skip_blanks();
        return at >= line.size();
    }
    // Returns an empty string at the end of the line, which callers take as a missing word.
    std::string word()
    {
        skip_blanks();
        size_t start = at;
        while (at < line.size() && !std::isspace(uint8_t(line[at]))) ++at;
        return line.substr(start, at - start);
    }
    // Unlike word(), this leaves `at` at the start of the text it returns, so done() still answers
    // false afterwards.
    std::string rest()
    {
        skip_blanks();
        size_t end = line.size();
        while (end > at && std::isspace(uint8_t(line[end - 1]))) --end;
        return line.substr(at, end - at);
    }
};

// Accepts the text only as a whole: "12x" fails because strtol stops at the x, and a number too
// large for a long fails through errno. `value` may have been overwritten even when the answer is
// false.
bool parse_number(const std::string& text, long low, long high, long& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

bool parse_key(const std::string& text, uint16_t& key)
{
    // "0" alone is too short to be a code and goes to the name lookup as a character, and so does
    // a bare "0x". "0x1C0D" is read from its third character as hexadecimal and gives the key word
    // 1C0Dh.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        errno = 0;
        unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
        if (errno || *end || v > 0xFFFF) return false;
        key = uint16_t(v);
        return true;
    }
    return keyboard_key_from_name(text, key);
}

// "..." with \" and \\ inside; the characters a key gives (20h..7Eh).
bool parse_quoted(LineReader& in, std::string& text, std::string& error)
{
    in.skip_blanks();
    if (in.at >= in.line.size() || in.line[in.at] != '"') {
        error = "type needs its text in double quotes";
        return false;
    }
    ++in.at;
    text.clear();
    while (in.at < in.line.size() && in.line[in.at] != '"') {
        char c = in.line[in.at++];
        // The character after a backslash is taken as it stands, so \" doesn't reach the loop's
        // test for the closing quote, and \n types an n. A backslash that ends the line stays a
        // backslash, and the line then fails for its missing quote.
        if (c == '\\' && in.at < in.line.size()) c = in.line[in.at++];
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) {
            error = "type can only type the characters of the keyboard (use key for the others)";
            return false;
        }
        text += c;
    }
    if (in.at >= in.line.size()) {
        error = "the text of type has no closing double quote";
        return false;
    }
    ++in.at;
    return true;
}

// `low` is 0 for a position and negative for a distance, which also decides whether the message
// mentions "0 or more". `x` and `y` are written only when both numbers are good.
bool parse_point(LineReader& in, const char* what, long low, int& x, int& y, std::string& error)
{
    long vx, vy;
    std::string a = in.word(), b = in.word();
    if (!parse_number(a, low, 32767, vx) || !parse_number(b, low, 32767, vy)) {
        error = std::string(what) + " needs two whole numbers" + (low < 0 ? "" : " (0 or more)") + ", not \"" + a +
                (b.empty() ? "" : " " + b) + "\"";
        return false;
    }
    x = int(vx);
    y = int(vy);
    return true;
}

// One line into events at `time`; `ticks` is the script's clock.
bool parse_line(const std::string& line, int number, long& ticks, std::vector<ScriptEvent>& events, std::string& error)
{
    LineReader in{line};
    std::string command = in.word();
    for (char& c : command) c = char(std::tolower(uint8_t(c)));
    if (command.empty()) return true;
    // Taken before the command is looked at. Only wait moves the clock and it adds no event, so
    // all the events of one line, and of the lines up to the next wait, carry the same time and
    // keep their order by their place in the vector.
    uint64_t time = ticks_to_microseconds(uint32_t(ticks));
    // The reference returned points into `events` and dies with the next add(), which may move the
    // vector. Fill in the event's fields before adding another.
    auto add = [&](ScriptAction action) -> ScriptEvent& {
        ScriptEvent e;
        e.action = action;
        e.time_us = time;
        e.line = number;
        events.push_back(e);
        return events.back();
    };

    if (command == "wait") {
        long n;
        std::string w = in.word();
        if (!parse_number(w, 0, MAX_WAIT_TICKS, n)) {
            error = "wait needs a number of ticks from 0 to " + std::to_string(MAX_WAIT_TICKS) + ", not \"" + w + "\"";
            return false;
        }
        ticks += n;
        // The limit is 1073741823 ticks, so 682 of the longest waits pass and the 683rd is
        // refused. As the test follows each wait, the sum can't overflow a 32-bit long, and the
        // casts of `ticks` to uint32_t lose nothing.
        if (ticks > 0x7FFFFFFF / 2) {
            error = "the script runs longer than the clock can count";
            return false;
        }
    } else if (command == "key") {
        if (in.done()) {
            error = "key needs the name or code of a key";
            return false;
        }
        while (!in.done()) {
            std::string name = in.word();
            uint16_t key;
            if (!parse_key(name, key)) {
                error = "\"" + name + "\" is not a key (a character, a name such as Enter, F1, Alt-F3, Ins, or a code such as 0x1C0D)";
                return false;
            }
            add(ScriptAction::key).key = key;
        }
    } else if (command == "type") {
        std::string text;
        if (!parse_quoted(in, text, error)) return false;
        // One key event a character, all due at the same moment. Text longer than the type-ahead
        // is no error here: deliver() holds back what doesn't fit.
        for (char c : text) add(ScriptAction::key).key = keyboard_key_for_character(uint8_t(c));
    } else if (command == "move") {
        size_t start = in.at;
        bool by = strcasecmp(in.word().c_str(), "by") == 0;
        // The word just read was the first number, so the reader goes back to have parse_point()
        // read it again.
        if (!by) in.at = start;
        int x, y;
        if (!parse_point(in, by ? "move by" : "move", by ? -32768 : 0, x, y, error)) return false;
        ScriptEvent& e = add(by ? ScriptAction::move_by : ScriptAction::move);
        e.x = x;
        e.y = y;
    } else if (command == "press" || command == "release") {
        add(command == "press" ? ScriptAction::press : ScriptAction::release);
    } else if (command == "click") {
        // Without a position the click falls wherever the pointer is by then. With one, the move
        // goes in ahead of the press, so the button goes down at the new place.
        if (!in.done()) {
            int x, y;
            if (!parse_point(in, "click", 0, x, y, error)) return false;
            ScriptEvent& e = add(ScriptAction::move);
            e.x = x;
            e.y = y;
        }
        add(ScriptAction::press);
        add(ScriptAction::release);
    } else if (command == "dump") {
        std::string name = in.word();
        std::string path = in.rest();
        // "dump text FILE at end": the last screen, whenever the program ends.
        constexpr std::string_view AT_END = " at end";
        // The path has to be longer than " at end", so a file name must come before it. "dump text
        // at end" leaves a path of 6 characters against 7, and is an ordinary dump at this time
        // into a file called "at end".
        bool at_end = path.size() > AT_END.size() &&
                      strcasecmp(path.c_str() + path.size() - AT_END.size(), AT_END.data()) == 0;
        if (at_end) {
            path.resize(path.size() - AT_END.size());
            while (!path.empty() && std::isspace(uint8_t(path.back()))) path.pop_back();
        }
        if (name.empty() || path.empty()) {
            error = "dump needs what to dump and a file name (dump text screen.txt, dump text last.txt at end)";
            return false;
        }
        // Checked while parsing, so a misspelt name is refused before the run begins and not hours
        // into it. Every dump must therefore be registered before the script is read.
        if (!script_dump_known(name)) {
            std::string known;
            for (const auto& [n, f] : dumps()) known += (known.empty() ? "" : ", ") + n;
            error = "there is no dump called \"" + name + "\" (there are: " + known + ")";
            return false;
        }
        if (at_end) {
            // Not an event on the clock: kept aside until the program ends.
            ScriptEvent e;
            e.action = ScriptAction::dump;
            e.dump = name;
            e.path = path;
            e.at_end = true;
            e.line = number;
            // Kept outside `events` because script_parse() has no parameter for them;
            // install_script() collects them after a successful parse.
            end_dumps.push_back(e);
            return true;
        }
        ScriptEvent& e = add(ScriptAction::dump);
        e.dump = name;
        e.path = path;
        // Returns here because rest() has not moved the reader: the check for leftover words below
        // would take the file name for one.
        return true;
    } else {
        error = "\"" + command + "\" is not a script command (wait, key, type, move, press, release, click, dump)";
        return false;
    }
    if (!in.done()) {
        error = "unexpected \"" + in.rest() + "\" after " + command;
        return false;
    }
    return true;
}

// A '#' outside double quotes starts a comment.
std::string without_comment(const std::string& line)
{
    // Follows the same escapes as parse_quoted(), so a \" inside the text doesn't end the quotes.
    // From `type "a#b" # note` it keeps `type "a#b" `.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && quoted) ++i;
        else if (line[i] == '"') quoted = !quoted;
        else if (line[i] == '#' && !quoted) return line.substr(0, i);
    }
    return line;
}

// The key buffer is a ring in which head equal to tail means empty, so it holds one key fewer than
// it has words.
bool type_ahead_full() { return keyboard_buffered() >= KEY_BUFFER_WORDS - 1; }

// The waiting keys that fit into the type-ahead now.
void type_waiting_keys()
{
    while (!running.waiting_keys.empty() && !type_ahead_full()) {
        keyboard_type(running.waiting_keys.front().key);
        running.waiting_keys.pop_front();
    }
}

void deliver(const ScriptEvent& e)
{
    switch (e.action) {
    case ScriptAction::key:
        // A key also queues when there is room but others are still waiting; typed at once, it
        // would overtake them.
        if (!running.waiting_keys.empty() || type_ahead_full())
            running.waiting_keys.push_back(e);
        else
            keyboard_type(e.key);
        break;
    case ScriptAction::move: mouse_host_move(e.x, e.y); break;
    case ScriptAction::move_by: mouse_host_move_by(e.x, e.y); break;
    case ScriptAction::press: mouse_host_button(MOUSE_LEFT, true); break;
    case ScriptAction::release: mouse_host_button(MOUSE_LEFT, false); break;
    case ScriptAction::dump: {
        std::string error;
        if (!dumps()[e.dump](e.path, error)) {
            // The run stops here for this reason alone: nothing after it is
            // "undelivered" in the sense of a program that ended early.
            running.next = running.events.size();
            running.waiting_keys.clear();
            // `e` is an element of running.events. That is why the script is ended by moving
            // `next` and not by clearing the vector, which would destroy the fields this message
            // reads.
            throw MachineFault(running.file + " line " + std::to_string(e.line) + ": dump " + e.dump + " " + e.path +
                               ": " + error);
        }
        break;
    }
    // Nothing to deliver: the event counts only for its time, which keeps the script unfinished
    // until then.
    case ScriptAction::end: break;
    }
}

// The host's reason, when it gave one.
std::string host_reason(const char* what)
{
    // Reads errno as the failed call left it, so a caller sets errno to 0 before its work and
    // comes here straight after the failure. Otherwise an older error could be given as the
    // reason.
    std::string reason = what;
    if (errno != 0) reason += std::string(" (") + std::strerror(errno) + ")";
    return reason;
}

bool dump_text(const std::string& path, std::string& error)
{
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    out << script_text_screen();
    // Closed before the test, since the stream buffers: a full disk may show only when the last
    // bytes are flushed.
    out.close();
    if (!out) {
        error = host_reason("cannot write the file");
        return false;
    }
    return true;
}

bool dump_display(const std::string& path, std::string& error)
{
    errno = 0;
    // Drawn with the default options, cursor and blinking characters lit, so the picture doesn't
    // depend on the phase of the blinking at that moment.
    if (write_png(path.c_str(), render_display())) return true;
    error = host_reason("cannot write the PNG file");
    return false;
}

struct BuiltInDumps {
    BuiltInDumps()
    {
        script_register_dump("text", dump_text);
        script_register_dump("display", dump_display);
    }
};
// Its constructor registers the two dumps before main runs, and so before a script can name them.
BuiltInDumps built_in_dumps;

void install_script(const MachineConfig& config)
{
    // Reset first, so that neither a run without a script nor one whose script is refused inherits
    // events, waiting keys or dumps from an earlier one.
    running = Running{};
    if (config.script.empty()) return;
    std::string error;
    std::vector<char> bytes;
    const int fd = open_host_input("PAVO_SCRIPT", config.script, SCRIPT_FILE_LIMIT, error);
    if (fd < 0 || !read_host_input(fd, "PAVO_SCRIPT", config.script, SCRIPT_FILE_LIMIT, bytes, error))
        throw MachineFault(error, 2);
    std::vector<ScriptEvent> events;
    if (!script_parse(std::string(bytes.begin(), bytes.end()), events, error))
        throw MachineFault("PAVO_SCRIPT " + config.script + " " + error, 2);
    // `running` is filled only once the whole script has parsed; until then script_loaded()
    // answers false and script_finished() true.
    running.loaded = true;
    running.events = std::move(events);
    // script_parse() left these in the file's own `end_dumps`. They must be taken before another
    // parse, which clears them.
    running.end_dumps = std::move(end_dumps);
    running.file = config.script;
}

// After the keyboard, the mouse and the front end.
PAVO_DEVICE(90, "script", install_script);

}  // namespace

// All or nothing for the events: at the first bad line `events` is emptied and `error` names that
// line, counted from 1. A good script always ends with an `end` event, so even an empty text gives
// one event.
bool script_parse(const std::string& text, std::vector<ScriptEvent>& events, std::string& error)
{
    events.clear();
    end_dumps.clear();
    long ticks = 0;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // In a file with CR LF line ends, a text without its closing quote would otherwise be
        // reported as holding a character that can't be typed, the carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string reason;
        if (!parse_line(without_comment(line), number, ticks, events, reason) ) {
            error = "line " + std::to_string(number) + ": " + reason;
            events.clear();
            return false;
        }
    }
    ScriptEvent end;
    end.action = ScriptAction::end;
    // Carries the clock after the last line, so a closing "wait 50" still holds the script open
    // for its 50 ticks.
    end.time_us = ticks_to_microseconds(uint32_t(ticks));
    events.push_back(end);
    return true;
}

bool script_loaded() { return running.loaded; }

// A dump that fails is reported on stderr and the others are still written; the answer is false if
// at least one failed. The list is emptied at the end, so a second call writes nothing and returns
// true.
bool script_dump_at_end()
{
    bool all = true;
    for (const ScriptEvent& e : running.end_dumps) {
        std::string error;
        if (!dumps()[e.dump](e.path, error)) {
            std::fprintf(stderr, "pavo: %s line %d: dump %s %s at end: %s\n", dos_shown_name(running.file.c_str()).c_str(), e.line,
                         e.dump.c_str(), dos_shown_name(e.path.c_str()).c_str(), dos_shown_name(error.c_str()).c_str());
            all = false;
        }
    }
    running.end_dumps.clear();
    return all;
}

// True without a script as well. Keys still waiting for room don't count here:
// script_undelivered_line() reports those.
bool script_finished() { return !running.loaded || running.next >= running.events.size(); }

// With nothing left to deliver the time is the largest there is, so a caller comparing times never
// finds it due.
uint64_t script_next_time() { return script_finished() ? UINT64_MAX : running.events[running.next].time_us; }

// Waiting keys come first because their lines were reached before that of `next`. 0 means nothing
// was missed, which is free for that use as lines count from 1; a script with only its `end` event
// left also gives 0.
int script_undelivered_line()
{
    if (!running.waiting_keys.empty()) return running.waiting_keys.front().line;
    if (script_finished() || running.events[running.next].action == ScriptAction::end) return 0;
    return running.events[running.next].line;
}

void script_deliver_due(uint64_t now_us)
{
    // Keys held back earlier get any new room before the events now due, which may bring further
    // keys. This runs even after the last event, so calls must go on while keys are waiting.
    type_waiting_keys();
    while (!script_finished() && running.events[running.next].time_us <= now_us) deliver(running.events[running.next++]);
}

// Registering a name again replaces the earlier dump.
void script_register_dump(const char* name, ScriptDump dump) { dumps()[name] = dump; }

bool script_dump_known(const std::string& name) { return dumps().count(name) != 0; }

// Gives one header line, then the characters, then two grids of the same shape with a hexadecimal
// digit a cell for its foreground and background, so that colours can be compared as plain text.
// On a graphics screen the header is all there is.
std::string script_text_screen()
{
    TextScreenView view;
    char header[96];
    if (!video_text_screen(view)) {
        std::snprintf(header, sizeof header, "PAVO text screen: none, the display shows graphics (mode %02Xh)\n",
                      video_bios_mode());
        return header;
    }
    // With blinking on, a background digit of 8..F is the colour 0..7 of a
    // blinking character, and the header says so.
    std::snprintf(header, sizeof header, "PAVO text screen: mode %02Xh, %d x %d%s\n", video_bios_mode(), view.columns,
                  view.rows, view.blink_enabled ? ", bit 7 blinks" : "");
    std::string out = header;
    // A cell is two bytes, the character and then its attribute. On 80 columns, row 1, column 2
    // has its character at (80 + 2) * 2 = 164 and its attribute at 165.
    auto cell = [&](int row, int column, int byte) { return view.cells[(row * view.columns + column) * 2 + byte]; };
    for (int row = 0; row < view.rows; ++row) {
        for (int c = 0; c < view.columns; ++c) out += cp437_utf8(cell(row, c, 0));
        out += '\n';
    }
    static const char HEX[] = "0123456789ABCDEF";
    // The low four bits are the foreground and the high four the background: attribute 1Eh puts an
    // E in the first grid and a 1 in the second.
    for (int shift : {0, 4}) {
        out += shift == 0 ? "foreground\n" : "background\n";
        for (int row = 0; row < view.rows; ++row) {
            for (int c = 0; c < view.columns; ++c) out += HEX[(cell(row, c, 1) >> shift) & 0x0F];
            out += '\n';
        }
    }
    return out;
}
