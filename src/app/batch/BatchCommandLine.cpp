/*
 * Recognises option words among the program's arguments and runs them as commands, one after
 * another, leaving the real work to the callbacks in TBatchCommands. One cursor walks the
 * arguments: ProcessCommandLine takes an option word from it, and the handler in TBatchRun takes
 * that command's parameters and trailing options, so whatever remains is the next command.
 * Handlers report failure by throwing, and ProcessCommandLine turns that into text on the error
 * stream and exit code 1. A failure stops the rest of the line, but commands that ran before it
 * are not undone.
 */
#include "app/batch/BatchCommandLine.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "foundation/Errors.h"
#include "foundation/FileSwap.h"
#include "foundation/TextUtil.h"

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Each of these is the start of a message; the argument, the option word or the exception's text
// is appended to it.
const char kUnknownArgument[] = "Unknown argument: ";
const char kMissingParameters[] = "Schází požadované paramtery pro ";
const char kErrorOccurred[] = "Došlo k chybě:\n\n";

bool IsExistingPath(const std::string& arg) {
    // With the error code overload, a path that cannot be examined counts as not existing instead
    // of throwing.
    std::error_code ec;
    return fs::exists(arg, ec);
}

// The prefix must be given in lower case, as only the word is lowered. The word may be longer than
// the prefix: "EXport" and "extra" both start with "ex".
bool StartsNoCase(const std::string& word, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= word.size()) return false;
        // The cast matters for bytes above 127: tolower is undefined for negative values other
        // than EOF, and char may be signed.
        if (std::tolower(static_cast<unsigned char>(word[i])) != prefix[i]) return false;
    }
    return true;
}

// True when the word is a leading part of an option name that takes no "=" value, at least
// as long as that option's required letters.
bool NamesFlagOrCommand(const std::string& word) {
    // Stricter than StartsNoCase, because the word may not run past the full name: "exp" names
    // "export", while "e" is too short and "exports" too long. A new command or valueless flag
    // needs an entry here, or an existing file or folder of that name would turn the option into a
    // path.
    static const struct {
        const char* name;
        size_t required;
    } kNames[] = {{"index", 1},   {"struct", 2}, {"sql", 2},         {"export", 2},
                  {"load", 2},    {"create", 2}, {"pack", 2},        {"restructure", 3},
                  {"check", 2},   {"append", 1}, {"force", 1},       {"?", 1}};
    for (const auto& n : kNames) {
        const std::string_view full = n.name;
        if (word.size() >= n.required && word.size() <= full.size() &&
            SamePrefixNoCase(full, word, word.size()))
            return true;
    }
    return false;
}

// An option begins with "-", or with "/". On this platform "/" also begins absolute paths, so
// a "/" word is a path when its name part holds another "/", or when it names an existing file
// or folder and is no option word (a folder called /check does not hide the /CHeck command).
bool IsOption(const std::string& arg) {
    if (arg.empty()) return false;
    if (arg[0] == '-') return true;
    if (arg[0] != '/') return false;
    const auto eq = arg.find('=');
    // Only the part before "=" is searched for another "/", so "/FMT=/tmp/f" has the name "FMT"
    // and stays an option, while "/home/x" is a path.
    const std::string name = arg.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
    if (name.find('/') != std::string::npos) return false;
    if (eq != std::string::npos || NamesFlagOrCommand(name)) return true;
    // What is left is a single name that matches no option. If "/data" exists it is a path; if
    // not, it counts as an option and ends up reported as an unknown argument.
    return !IsExistingPath(arg);
}

std::string AfterFirstEquals(const std::string& word) {
    // "Pass=a=b" gives "a=b". A word without "=" gives an empty string, the same as one with
    // nothing after it.
    const auto eq = word.find('=');
    return eq == std::string::npos ? std::string() : word.substr(eq + 1);
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    // The clean-up is purely textual: "/w/../t/a.db" becomes "/t/a.db" without resolving links,
    // and the file need not exist. If no absolute path can be formed, the text is returned as
    // given.
    return ec ? path : p.lexically_normal().string();
}

// The argument cursor: Take fails with the silent abort when nothing is left.
class TArgCursor {
public:
    explicit TArgCursor(const std::vector<std::string>& args) : m_args(args) {}
    bool AtEnd() const { return m_next >= m_args.size(); }
    std::string Take() {
        if (AtEnd()) throw EAbort();
        return m_args[m_next++];
    }
    // The empty string at the end is no option to IsOption, so PeekOption needs no end check of
    // its own.
    std::string Peek() const { return AtEnd() ? std::string() : m_args[m_next]; }

private:
    // A reference, so the argument list must outlive the cursor.
    const std::vector<std::string>& m_args;
    size_t m_next = 0;
};

// Ends the run with an error text already worded for the user.
class EBatchStop : public Exception {
public:
    using Exception::Exception;
};

// A stray "/Pass=…" must not echo the password in the unknown-argument message.
std::string MaskedArgument(const std::string& word) {
    const auto eq = word.find('=');
    // "Pass=abc" becomes "Pass=***"; the name stays readable so that the user can tell which
    // argument was rejected.
    if (StartsNoCase(word, "p") && eq != std::string::npos) return word.substr(0, eq + 1) + "***";
    return word;
}

class TBatchRun {
public:
    TBatchRun(const TBatchCommands& commands, std::ostream& out)
        : m_commands(commands), m_out(out) {}

    // Runs one option word; returns false when the run is to stop without error (/?).
    bool RunOption(const std::string& word, TArgCursor& cur);

private:
    void Listing(const std::string& word, TArgCursor& cur, bool indexesOnly);
    void Export(const std::string& word, TArgCursor& cur, bool isSql);
    void Load(const std::string& word, TArgCursor& cur);
    void Create(const std::string& word, TArgCursor& cur);
    void Pack(const std::string& word, TArgCursor& cur);
    void Restructure(const std::string& word, TArgCursor& cur);
    void Check(const std::string& word, TArgCursor& cur);

    template <typename F>
    static void Require(const F& fn, const char* what) {
        // The handlers call this before taking parameters, so a command without a callback reports
        // just that, even when its parameters are missing as well.
        if (!fn) throw Exception(std::string(what) + " is not available in this build");
    }

    const TBatchCommands& m_commands;
    std::ostream& m_out;
};

// Takes the required parameters of a command; a missing one ends the run with the
// missing-parameters text naming the option word.
std::string TakeRequired(TArgCursor& cur, const std::string& word) {
    try {
        return cur.Take();
    } catch (const EAbort&) {
        // Replaces the silent abort of the cursor with a message, since a command without its
        // parameters has to be explained to the user.
        throw EBatchStop(kMissingParameters + word);
    }
}

std::string TakeExistingFile(TArgCursor& cur, const std::string& word) {
    const std::string path = TakeRequired(cur, word);
    std::error_code ec;
    // A name that is no regular file, a folder for instance, gets the same message as a parameter
    // that was left out.
    if (!fs::is_regular_file(path, ec)) throw EBatchStop(kMissingParameters + word);
    return path;
}

// The trailing options of a command: words beginning with the given prefixes are taken.
bool PeekOption(const TArgCursor& cur, const char* prefix, std::string* word = nullptr) {
    const std::string next = cur.Peek();
    // Only looks: on a match the caller must still call Take, or the same word comes up again. The
    // text put in word has lost its leading "-" or "/", and without a match word is untouched.
    if (!IsOption(next) || !StartsNoCase(next.substr(1), prefix)) return false;
    if (word) *word = next.substr(1);
    return true;
}

std::vector<std::string> TablesOfSource(const std::string& source) {
    std::error_code ec;
    // Anything that is not a folder is passed on as a single table, whatever its extension.
    if (!fs::is_directory(source, ec)) return {Absolute(source)};
    RecoverFolderSwaps(source);  // a table a dead writer left mid-swap is listed whole
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(source, ec)) {
        const std::string ext = entry.path().extension().string();
        // The size includes the dot, so ".db" and ".DB" pass and ".dbf" does not. Subfolders are
        // not searched, and the order is whatever the file system delivers.
        if (entry.is_regular_file(ec) && ext.size() == 3 && StartsNoCase(ext.substr(1), "db"))
            tables.push_back(Absolute(entry.path().string()));
    }
    return tables;
}

void WriteListFile(const std::string& path, const std::string& text, bool append) {
    // Binary mode writes the line ends exactly as they stand in the text.
    std::ofstream f(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!f) throw Exception("Cannot write the file " + path);
    f << text;
    // Flushing here brings a late write error, such as a full disk, to light; the stream's
    // destructor would drop it silently.
    if (!f.flush()) throw Exception("Cannot write the file " + path);
}

void TBatchRun::Listing(const std::string& word, TArgCursor& cur, bool indexesOnly) {
    Require(m_commands.CollectStructures, "The structure listing");
    const std::string source = TakeRequired(cur, word);
    const std::string listFile = TakeRequired(cur, word);
    if (!IsExistingPath(source)) throw EBatchStop(kMissingParameters + word);
    bool append = false;
    if (PeekOption(cur, "a")) {
        cur.Take();
        append = true;
    }
    const TBatchListing listing = m_commands.CollectStructures(TablesOfSource(source), indexesOnly);
    // Written before the failures are looked at, so the listing is on disk even when the command
    // then ends with an error.
    WriteListFile(listFile, listing.Text, append);
    if (listing.Failures.empty()) return;
    std::string message = "Some tables could not be read; the listing " + listFile + " names them:";
    for (const auto& f : listing.Failures) message += "\n" + f;
    throw Exception(message);
}

std::string FormatText(const std::string& text) {
    // The format may be given as its text or as the name of a file that holds it.
    std::error_code ec;
    // An empty format is returned as it is, without asking the file system about it.
    if (text.empty() || !fs::is_regular_file(text, ec)) return text;
    std::ifstream f(text, std::ios::binary);
    std::ostringstream content;
    content << f.rdbuf();
    if (!f && !f.eof()) throw Exception("Cannot read the export format file " + text);
    return content.str();
}

void TBatchRun::Export(const std::string& word, TArgCursor& cur, bool isSql) {
    Require(m_commands.ExportToCsv, "The CSV export");
    TBatchExport e;
    // The table export and the SQL export share this handler; the flag tells the callback which
    // kind of file Source is.
    e.IsSql = isSql;
    e.Source = TakeExistingFile(cur, word);
    e.CsvFile = TakeRequired(cur, word);
    std::string opt;
    // Trailing options may come in any order, and a repeated /FMT or /Pass overrides the earlier
    // one. The first word that is none of them stays in the cursor and is run as the next command.
    for (;;) {
        if (PeekOption(cur, "a")) {
            cur.Take();
            e.Append = true;
        } else if (PeekOption(cur, "fmt", &opt)) {
            cur.Take();
            e.Format = FormatText(AfterFirstEquals(opt));
        } else if (PeekOption(cur, "p", &opt) && !StartsNoCase(opt, "pac")) {
            cur.Take();  // "pac…" is the pack command that follows, not a password
            e.Password = AfterFirstEquals(opt);
        } else {
            break;
        }
    }
    e.Source = Absolute(e.Source);
    e.CsvFile = Absolute(e.CsvFile);
    m_commands.ExportToCsv(e);
}

void TBatchRun::Load(const std::string& word, TArgCursor& cur) {
    Require(m_commands.LoadCsv, "The CSV import");
    // The table must exist as well as the CSV file; this command does not create one.
    const std::string table = TakeExistingFile(cur, word);
    const std::string csv = TakeExistingFile(cur, word);
    m_commands.LoadCsv(Absolute(table), Absolute(csv));
}

void TBatchRun::Create(const std::string& word, TArgCursor& cur) {
    Require(m_commands.CreateTable, "Creating tables");
    const std::string structure = TakeExistingFile(cur, word);
    // Unlike the structure file, the table is only named here and not checked for existence.
    // Without a /SEction option the callback receives an empty section.
    const std::string table = TakeRequired(cur, word);
    std::string section, opt;
    if (PeekOption(cur, "se", &opt)) {
        cur.Take();
        section = AfterFirstEquals(opt);
    }
    m_commands.CreateTable(Absolute(structure), Absolute(table), section);
}

void TBatchRun::Pack(const std::string& word, TArgCursor& cur) {
    Require(m_commands.PackTable, "Packing tables");
    // The file is checked before the callback is entered, so a wrong name never reaches the
    // packing code.
    m_commands.PackTable(Absolute(TakeExistingFile(cur, word)));
}

void TBatchRun::Restructure(const std::string& word, TArgCursor& cur) {
    Require(m_commands.RestructureTable, "Restructuring tables");
    const std::string table = TakeExistingFile(cur, word);
    // Both files must exist before the callback starts. Force stays false unless a word beginning
    // with "f" comes right after them.
    const std::string structure = TakeExistingFile(cur, word);
    bool force = false;
    if (PeekOption(cur, "f")) {
        cur.Take();
        force = true;
    }
    m_commands.RestructureTable(Absolute(table), Absolute(structure), force);
}

void TBatchRun::Check(const std::string& word, TArgCursor& cur) {
    Require(m_commands.CheckTable, "The integrity check");
    // Made absolute at once because the same text heads the report on the output and the error
    // message.
    const std::string table = Absolute(TakeExistingFile(cur, word));
    const std::vector<std::string> problems = m_commands.CheckTable(table);
    if (problems.empty()) {
        m_out << table << ": OK\n";
        return;
    }
    // Each problem line names the file of the table it is about (the table or a companion).
    m_out << table << ":\n";
    for (const auto& p : problems) m_out << "  " << p << "\n";
    // The details go to the output and only the count to the error stream. Throwing gives exit
    // code 1 and skips any commands that follow.
    throw EBatchStop(table + ": " + std::to_string(problems.size()) + " problem(s) found");
}

// The word arrives without its first character and is matched by its required letters, so "/ST",
// "-struct" and "/STruct" all reach the structure listing. Callers stop at false and ignore the
// remaining arguments.
bool TBatchRun::RunOption(const std::string& word, TArgCursor& cur) {
    if (StartsNoCase(word, "i")) {
        Listing(word, cur, true);
    } else if (StartsNoCase(word, "st")) {
        Listing(word, cur, false);
    } else if (StartsNoCase(word, "sq")) {
        Export(word, cur, true);
    } else if (StartsNoCase(word, "ex")) {
        Export(word, cur, false);
    } else if (StartsNoCase(word, "?") || word == "-help" || word == "h") {  // /?, --help, -h
        m_out << BatchUsageText() << "\n";
        return false;
    } else if (word == "-version") {
        m_out << "Korvex " KORVEX_VERSION "\n";
        return false;
    } else if (StartsNoCase(word, "lo")) {
        Load(word, cur);
    } else if (StartsNoCase(word, "cr")) {
        Create(word, cur);
    } else if (StartsNoCase(word, "pa") && word.find('=') == std::string::npos) {
        // "Pass=x" also begins with "pa" but holds a "=", so it falls through to the
        // unknown-argument branch, where its value is masked.
        Pack(word, cur);
    } else if (StartsNoCase(word, "res")) {
        Restructure(word, cur);
    } else if (StartsNoCase(word, "ch")) {
        Check(word, cur);
    } else {
        throw EBatchStop(kUnknownArgument + MaskedArgument(word) + "\r\n" + BatchUsageText());
    }
    return true;
}

}  // namespace

// An option in any position counts until a bare "--" ends the search. For "a.db /check" this
// returns true, and ProcessCommandLine then rejects "a.db" because it expects an option word
// first.
bool IsBatchCommandLine(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--") return false;
        if (IsOption(a)) return true;
    }
    return false;
}

std::string BatchUsageText() {
    static const char* const kLines[] = {
        "Usage:",
        "",
        "korvex [tablename]",
        "korvex /Index {directory|table} index_list_file [/Append]       gets table`s indexes...",
        "korvex /STruct {directory|table} structure_list_file [/Append]  gets table`s structure...",
        "korvex /EXport table csv_file [/Append] [/FMT=fmtfile] [/Pass=password]    export table in CSV format",
        "korvex /SQL sql_file csv_file [/Append] [/FMT=fmtfile] [/Pass=password]    export SQL   in CSV format",
        "korvex /LOad table csv_file                                      imports a CSV file into a table",
        "korvex /CReate structure_file table [/SEction=name]              creates a table from a structure",
        "korvex /PAck table                                               packs a table",
        "korvex /REStructure table structure_file [/Force]                restructures a table",
        "korvex /CHeck table                                              checks a table's integrity",
        "",
        "",
        "... big letter in option means required part...",
        "",
        "Korvex, a tool for Paradox and dBASE tables.",
    };
    std::string text;
    for (const char* line : kLines) {
        // Compares pointers, not text, to tell whether this is the first line. The result has no
        // newline at its end, so callers add their own.
        if (line != kLines[0]) text += '\n';
        text += line;
    }
    return text;
}

int ProcessCommandLine(const std::vector<std::string>& args, const TBatchCommands& commands,
                       std::ostream& out, std::ostream& err) {
    TArgCursor cur(args);
    TBatchRun run(commands, out);
    try {
        while (!cur.AtEnd()) {
            const std::string arg = cur.Take();
            // Empty arguments are skipped only between commands; inside a command one would be
            // taken as a parameter.
            if (arg.empty()) continue;
            if (!IsOption(arg))
                throw EBatchStop(kUnknownArgument + arg + "\r\n" + BatchUsageText());
            // One leading character is removed, so "--help" arrives as "-help" and "-h" as "h",
            // the forms RunOption compares with.
            const std::string word = arg.substr(1);
            try {
                if (!run.RunOption(word, cur)) return 0;
            } catch (const EBatchStop&) {
                // Passed on unchanged because its text is already complete; the handler for
                // std::exception below would put the general error heading in front of it.
                throw;
            } catch (const EAbort&) {
                // An abort that gets this far, for instance from a callback, ends the run with
                // code 1 and prints nothing.
                return 1;
            } catch (const std::exception& e) {
                throw EBatchStop(kErrorOccurred + std::string(e.what()));
            }
        }
    } catch (const EBatchStop& e) {
        err << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace korvex
