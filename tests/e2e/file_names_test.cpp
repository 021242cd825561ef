// The names a batch run reads and writes, run as a user runs them: the file
// named is the file read, outputs keep a host name's dots and land beside
// the name given (a link too), the O directory as typed, write-protected
// files, host paths that name no picture, and what every refusal says.
#include "pavo_process.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pavo_test;

namespace {

// A picture whose pixels depend on `seed`, so that two pictures' outputs differ.
std::string picture(int seed) { return targa_ramp(24 + seed, 16 + seed); }

// Every file below `directory` (relative name -> bytes).
std::map<std::string, std::string> snapshot(const fs::path& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(directory))
        if (e.is_regular_file()) files[fs::relative(e.path(), directory).string()] = read_file(e.path());
    return files;
}

// The output one picture gives when it is alone in a directory.
std::string solo_output(const std::string& name, const std::string& contents, const std::string& output,
                        const std::vector<std::string>& switches)
{
    ScratchDirectory d;
    write_file(d.path / name, contents);
    std::vector<std::string> arguments{name};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    EXPECT_EQ(run_pavo(d.path, arguments).status, 0);
    return read_file(d.path / output);
}

int pavo_lines(const std::string& errors)
{
    int lines = 0;
    for (size_t at = 0; (at = errors.find("pavo: ", at)) != std::string::npos; at += 6) ++lines;
    return lines;
}

// --- which file is read, which is written ---------------------------------------

TEST(FileNames, AHostNameKeepsEveryDotButItsExtensionsAndNoTwoPicturesShareAnOutput)
{
    struct Case {
        std::vector<std::pair<std::string, int>> pictures;   // name, seed
        std::vector<std::pair<std::string, std::string>> outputs;   // picture -> its output, whose extension is the format
    } cases[] = {
        {{{"trip.2024.TGA", 1}, {"trip.2025.TGA", 2}}, {{"trip.2024.TGA", "trip.2024.gif"}, {"trip.2025.TGA", "trip.2025.gif"}}},
        {{{"IMG_2024.01.05.tga", 3}}, {{"IMG_2024.01.05.tga", "IMG_2024.01.05.pcx"}}},
        {{{"v1.2.tga", 4}, {"v1.3.tga", 5}}, {{"v1.2.tga", "v1.2.pik"}, {"v1.3.tga", "v1.3.pik"}}},
        // Two pictures whose names differ in case alone.
        {{{"A.TGA", 6}, {"a.tga", 7}}, {{"A.TGA", "A.gif"}, {"a.tga", "a.gif"}}},
        // Host names of one stem: each output keeps its picture's whole name.
        {{{"beach day.tga", 10}, {"beach day.win", 11}}, {{"beach day.tga", "beach day.tga.gif"}, {"beach day.win", "beach day.win.pik"}}},
        {{{"beach day.tga", 10}, {"beach day.txt", 11}}, {{"beach day.tga", "beach day.gif"}}},   // notes are no picture
        // DOS names as they always were.
        {{{"PIC.TGA", 8}}, {{"PIC.TGA", "PIC.gif"}}},
        {{{"HOLIDAY.TGA", 9}}, {{"HOLIDAY", "HOLIDAY.pik"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs[0].second);
        ScratchDirectory d;
        std::map<std::string, std::string> contents;
        for (const auto& [name, seed] : c.pictures) write_file(d.path / name, contents[name] = picture(seed));
        const auto format_of = [&](const std::string& output) {
            const std::string extension = output.substr(output.rfind('.'));
            return extension == ".pik" ? "F1" : extension == ".pcx" ? "F2" : "F3";
        };
        for (const auto& [argument, output] : c.outputs) {
            PavoProcess r = run_pavo(d.path, {argument, "M6", format_of(output)});
            EXPECT_EQ(r.status, 0) << r.output << r.errors;
        }
        for (const auto& [argument, output] : c.outputs) {
            ASSERT_TRUE(fs::exists(d.path / output)) << output;
            const std::string name = contents.count(argument) ? argument : argument + ".TGA";
            const std::string extension = output.substr(output.rfind('.'));
            EXPECT_EQ(read_file(d.path / output), solo_output("SOLO.TGA", contents[name], "SOLO" + extension, {"M6", format_of(output)}))
                << output << " is the output of " << name << " and of nothing else";
        }
        EXPECT_EQ(snapshot(d.path).size(), c.pictures.size() + c.outputs.size()) << "nothing else is written";
    }
}

TEST(FileNames, TheFileNamedIsTheFileReadAndItsOwnOutputIsWritten)
{
    // Two pictures that differ in case alone: each name reads its own.
    {
        ScratchDirectory d;
        write_file(d.path / "A.TGA", picture(1));
        write_file(d.path / "a.tga", picture(2));
        ASSERT_EQ(run_pavo(d.path, {"a.tga", "M6", "F3"}).status, 0);
        EXPECT_EQ(read_file(d.path / "a.gif"), solo_output("a.tga", picture(2), "a.gif", {"M6", "F3"}));
        EXPECT_FALSE(fs::exists(d.path / "A.gif"));
    }
    // An unrelated file whose name differs from the output's in case is left alone.
    struct Case {
        std::vector<std::string> others;   // files beside b.tga
        const char* written;
    } cases[] = {
        {{"B.GIF"}, "b.gif"},
        {{"B.GIF", "b.gif"}, "b.gif"},          // the stale own output is the one replaced
        {{"b.GIF"}, "b.GIF"},                   // the own output written by DOS in capitals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others.size() == 1 ? c.others[0] : "B.GIF and b.gif");
        ScratchDirectory d;
        write_file(d.path / "b.tga", picture(3));
        for (const std::string& other : c.others) write_file(d.path / other, "unrelated " + other);
        PavoProcess r = run_pavo(d.path, {"b.tga", "M9", "F3"});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_EQ(read_file(d.path / c.written).substr(0, 6), "GIF87a");
        for (const std::string& other : c.others)
            if (other != c.written) { EXPECT_EQ(read_file(d.path / other), "unrelated " + other); }
        const bool new_file = std::find(c.others.begin(), c.others.end(), c.written) == c.others.end();
        EXPECT_EQ(snapshot(d.path).size(), 1 + c.others.size() + (new_file ? 1 : 0)) << "nothing else is written";
    }
}

TEST(FileNames, ASymbolicLinksOutputLandsBesideTheLink)
{
    ScratchDirectory s;
    fs::create_directories(s.path / "mine");
    fs::create_directories(s.path / "shared");
    write_file(s.path / "shared" / "orig.tga", picture(4));
    write_file(s.path / "shared" / "orig.gif", "the other user's picture");
    fs::create_symlink(s.path / "shared" / "orig.tga", s.path / "mine" / "link.tga");
    for (const std::string& argument : {std::string("link.tga"), (s.path / "mine" / "link.tga").string()}) {
        SCOPED_TRACE(argument);
        fs::remove(s.path / "mine" / "link.gif");
        PavoProcess r = run_pavo(s.path / "mine", {argument, "M9", "F3"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(fs::exists(s.path / "mine" / "link.gif"));
        EXPECT_EQ(read_file(s.path / "shared" / "orig.gif"), "the other user's picture");
    }
}

TEST(FileNames, TheODirectoryIsTakenAsTyped)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* output;
    } cases[] = {
        // The start directory given as O is an output directory too.
        {{"Q.TGA", "PPICS\\", "F3", "OC:\\"}, "Q.gif"},
        {{"Q.TGA", "PPICS\\", "F1", "OC:\\"}, "Q.pik"},
        // O without its backslash is a plain prefix, for the PIK as for the others.
        {{"PICS\\Q.TGA", "OC:\\OUT", "F1"}, "OUTQ.pik"},
        {{"PICS\\Q.TGA", "OC:\\OUT", "M1", "F1"}, "OUTQ.pik"},
        {{"PICS\\Q.TGA", "OC:\\OUT", "M11", "F1"}, "OUTQ.pik"},
        {{"PICS\\Q.TGA", "OC:\\OUT", "F2"}, "OUTQ.pcx"},
        {{"PICS\\Q.TGA", "OC:\\OUT", "F3"}, "OUTQ.gif"},
        {{"PICS\\Q.TGA", "OOUT\\", "F1"}, "OUT/Q.pik"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[2] + " " + c.output);
        ScratchDirectory d;
        fs::create_directories(d.path / "PICS");
        fs::create_directories(d.path / "OUT");
        write_file(d.path / "PICS" / "Q.TGA", picture(5));
        write_file(d.path / "PICS" / "Q.gif", "kept");
        PavoProcess r = run_pavo(d.path, c.arguments);
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_TRUE(fs::exists(d.path / c.output)) << r.output;
        EXPECT_EQ(read_file(d.path / "PICS" / "Q.gif"), "kept");
        EXPECT_EQ(snapshot(d.path).size(), 3u) << "the picture, the kept file and the output";
    }
}

TEST(FileNames, AHostNameOfAnyBytesButSlashConvertsBesideItUnderItsStem)
{
    const std::string plain = solo_output("PLAIN.TGA", picture(8), "PLAIN.gif", {"M6", "F3"});
    const std::string long_name(120, 'L');
    const std::string names[] = {"tab\there", "new\nline", "st*r", "q?", "pi|pe", " leading blank", "back\\slash",
                                 "co:lon", "esc\x1b[31m", ".hidden", long_name, std::string(249, 'n') + ".x"};   // the last: 255 bytes with ".tga", the host's longest
    for (const std::string& stem : names) {
        for (const char* format : {"F1", "F3"}) {
            SCOPED_TRACE(stem.substr(0, 20) + " " + format);
            ScratchDirectory d;
            fs::create_directories(d.path / "sub");
            const bool pik = format[1] == '1';
            // Named from the current directory, below it, and by its host path.
            const std::string arguments[] = {stem + ".tga", "sub/" + stem + ".tga", (d.path / "sub" / (stem + ".tga")).string()};
            for (const std::string& argument : arguments) {
                const bool here = &argument == &arguments[0];
                const fs::path where = here ? d.path : d.path / "sub";
                write_file(where / (stem + ".tga"), picture(8));
                PavoProcess r = run_pavo(d.path, {argument, "M6", format});
                EXPECT_EQ(r.status, 0) << argument << "\n" << r.output << r.errors;
                // A PIK goes to the current directory, PCX and GIF beside the picture.
                const fs::path output = (pik ? d.path : where) / (stem + (pik ? ".pik" : ".gif"));
                ASSERT_TRUE(fs::exists(output)) << argument;
                if (!pik) { EXPECT_EQ(read_file(output), plain); }
                fs::remove(output);
            }
        }
    }
}

// --- refusals and their reasons ---------------------------------------------------

TEST(FileNames, AWriteProtectedOutputIsNotReplaced)
{
    for (const char* format : {"F1", "F2", "F3"}) {
        SCOPED_TRACE(format);
        ScratchDirectory d;
        write_file(d.path / "SM.TGA", picture(6));
        const std::string output = std::string("SM.") + (format[1] == '1' ? "pik" : format[1] == '2' ? "pcx" : "gif");
        write_file(d.path / output, "protected");
        // The file's own bits say it: even a superuser's run leaves it.
        fs::permissions(d.path / output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        PavoProcess r = run_pavo(d.path, {"SM.TGA", "M6", format});
        EXPECT_EQ(r.status, 5) << r.output;
        EXPECT_NE(r.errors.find("pavo: " + output + " is write-protected"), std::string::npos) << r.errors;
        EXPECT_EQ(read_file(d.path / output), "protected");
        EXPECT_EQ(snapshot(d.path).size(), 2u);
    }
}

TEST(FileNames, AWriteProtectedParameterFileIsKeptAtExit)
{
    ScratchDirectory d;
    const std::string settings = "Default Parameters B1.3 D0 E1 F3 M6 OC:\\ o1 PC:\\ p1 Z1";
    write_file(d.path / "PAVO.PRM", settings);
    fs::permissions(d.path / "PAVO.PRM", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    write_file(d.path / "exit.scr", "wait 200\nclick 560 192\n");   // EXIT
    PavoProcess r = run_pavo(d.path, {"/F"}, {"PAVO_SCRIPT=" + (d.path / "exit.scr").string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("Can't write parameter file PAVO.PRM, settings not kept.......quitting"), std::string::npos) << r.output;
    EXPECT_NE(r.errors.find("pavo: PAVO.PRM is write-protected"), std::string::npos) << r.errors;
    EXPECT_EQ(read_file(d.path / "PAVO.PRM"), settings);
    EXPECT_EQ(snapshot(d.path).size(), 2u);
}

TEST(FileNames, EveryRefusalOfANameSaysWhy)
{
    struct Case {
        const char* what;
        std::string argument;
        int status;
        const char* reason;
    } cases[] = {
        {"the output name is a directory", "DIR.TGA", 5, "DIR.gif is a directory"},
        {"a DOS path too long", "SUB\\" + std::string(64, 'N') + ".TGA", 4, "the name is too long for a DOS path (72 characters"},
        {"an output name longer than the host allows", std::string(253, 'y') + ".t", 5, "File name too long"},
        {"an alias of another file", "HOLIDA~1.TGA", 5, "is the DOS name of \"holiday notes.gif\", another file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory d;
        write_file(d.path / "DIR.TGA", picture(9));
        fs::create_directories(d.path / "DIR.gif");
        write_file(d.path / (std::string(253, 'y') + ".t"), picture(9));
        write_file(d.path / "holiday picture 1.tga", picture(9));
        write_file(d.path / "holiday notes.gif", "notes");
        const auto before = snapshot(d.path);
        PavoProcess r = run_pavo(d.path, {c.argument, "M6", "F3"});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.errors.find(c.reason), std::string::npos) << r.errors;
        EXPECT_EQ(pavo_lines(r.errors), 1) << r.errors;
        EXPECT_EQ(snapshot(d.path), before);
    }
}

TEST(FileNames, AHostPathThatNamesNoPictureIsABatchRunThatCannotReadIt)
{
    ScratchDirectory s;
    fs::create_directories(s.path / "pics");
    fs::create_directories(s.path / "start" / "pics");
    write_file(s.path / "start" / "PAVO.PRM", "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1");
    struct Case {
        std::string argument;
        const char* reason;
    } cases[] = {
        {(s.path / "x" / "missing.tga").string(), "No such file or directory"},
        {(s.path / "pics").string(), "is a directory"},
        {(s.path / "pics" / "missing.tga").string(), "No such file or directory"},
        {"/pics-that-are-not-there/a.tga", "No such file or directory"},
        {"/fp/a.tga", "No such file or directory"},
        {"../none.tga", "No such file or directory"},
        {"pics/none.tga", "No such file or directory"},
        {"none/a.tga", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        PavoProcess r = run_pavo(s.path / "start", {c.argument});
        EXPECT_EQ(r.status, 4) << r.output << r.errors;
        EXPECT_NE(r.output.find("Can't locate and open picture.......quitting"), std::string::npos) << r.output;
        EXPECT_NE(r.errors.find(c.reason), std::string::npos) << r.errors;
        EXPECT_EQ(pavo_lines(r.errors), 1) << r.errors;
        EXPECT_EQ(read_file(s.path / "start" / "PAVO.PRM"), "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1")
            << "no control screen, no EXIT";
    }
    // At a terminal too: a command-line run, its lines as text, no control screen.
    PavoProcess r = run_pavo_at_terminal(s.path / "start", {(s.path / "x" / "missing.tga").string()}, {}, 30, {"PAVO_DISPLAY="});
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_NE(r.output.find("Can't locate and open picture.......quitting"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("missing.tga: No such file or directory"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\x1b[?1049h"), std::string::npos) << "the terminal's alternate screen is never opened";
}

TEST(FileNames, ControlBytesInAHostNameAreShownEscaped)
{
    ScratchDirectory s;
    const std::string directory = (s.path / "title\x1b[31mred\x07" "dir").string();
    const std::string shown = (s.path / "title\\x1b[31mred\\x07dir").string();
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    } cases[] = {
        {{directory + "/missing.tga", "M6", "F3"}, {}},
        {{"PIC.TGA", "M6", "F3"}, {"PAVO_DRIVES=D=" + directory}},
    };
    for (const Case& c : cases) {
        PavoProcess r = run_pavo(s.path, c.arguments, c.environment);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.errors.find(shown), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.errors.find('\x07'), std::string::npos);
    }
}

}  // namespace
