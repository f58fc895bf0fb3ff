// The sample's words for the campaign: every text a row's script the sample plays can show (its
// messages, the failure it gives the friendly-fire trigger, its map labels and its panel labels)
// is in the generated language chunk, and every briefing a row sets has its movie and subtitles
// and speaks of that row.
// The ids come from the rows' own scripts: the mission table's source names each row's script,
// and the scripts' sources are read from that script through the functions it calls, the ids
// taken from the arguments of the calls that show a text (literals, the file's named constants
// and tables, local variables and the arguments of the file's own helpers that pass an id on).
// GCC 12 at -O1 takes std::regex's own matcher (a std::function inside the library) for maybe
// uninitialized; the warning is set aside before any header brings std::function in (clang has
// no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include "game/missions/missionflow.h"
#include "game/missions/missionscripts.h"
#include "shell/bytes.h"
#include "shell/resfile.h"
#include "tests/support/data_folder.h"
#include "tools/writers/null_device.h"
#include "tools/sampledata/briefings.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const fs::path kSource = fs::path(MAROVANT_REPLAY_DIR).parent_path().parent_path();

std::string ReadSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The source without comments and string literals (their words are no code).
std::string CodeOf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            for (++i; i < text.size() && text[i] != quote; ++i)
                if (text[i] == '\\') ++i;
            out += "0";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// The index of the bracket that closes the one at `open`; npos when there is none.
size_t Closing(const std::string& s, size_t open) {
    const char o = s[open], c = o == '(' ? ')' : o == '{' ? '}' : ']';
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        depth += s[i] == o;
        depth -= s[i] == c;
        if (depth == 0) return i;
    }
    return std::string::npos;
}

// `s` split at the commas (or other `sep`) outside brackets.
std::vector<std::string> SplitTop(const std::string& s, char sep = ',') {
    std::vector<std::string> out(1);
    int depth = 0;
    for (char ch : s) {
        depth += ch == '(' || ch == '{' || ch == '[';
        depth -= ch == ')' || ch == '}' || ch == ']';
        if (ch == sep && depth == 0)
            out.emplace_back();
        else
            out.back() += ch;
    }
    for (std::string& part : out) part = Trim(part);
    return out;
}

bool IsName(const std::string& s) {
    return !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_') &&
           std::all_of(s.begin(), s.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
}

// A decimal literal, with an unsigned suffix or without (std::stoll reads its digits).
bool IsNumber(const std::string& s) {
    const size_t digits = !s.empty() && (s.back() == 'u' || s.back() == 'U') ? s.size() - 1 : s.size();
    return digits > 0 &&
           std::all_of(s.begin(), s.begin() + std::ptrdiff_t(digits), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

// The parts of a conditional `e` (`condition ? yes : no`, outside brackets).
bool Ternary(const std::string& e, std::string* condition, std::string* yes, std::string* no) {
    int depth = 0, open = 0;
    size_t question = std::string::npos;
    for (size_t i = 0; i < e.size(); ++i) {
        depth += e[i] == '(' || e[i] == '{' || e[i] == '[';
        depth -= e[i] == ')' || e[i] == '}' || e[i] == ']';
        if (depth != 0) continue;
        if (e[i] == '?') {
            if (question == std::string::npos) question = i;
            ++open;
        } else if (e[i] == ':' && question != std::string::npos && (i + 1 >= e.size() || e[i + 1] != ':') &&
                   (i == 0 || e[i - 1] != ':') && --open == 0) {
            *condition = Trim(e.substr(0, question));
            *yes = Trim(e.substr(question + 1, i - question - 1));
            *no = Trim(e.substr(i + 1));
            return true;
        }
    }
    return false;
}

struct Function {
    std::vector<std::string> params; // their names
    std::string body;
};

// The calls that show a text (or keep one to show), by the index of the argument that names it.
const std::map<std::string, size_t> kShows = {
    {"MV2PlayMissionMessage", 0}, {"MV2MissionQueueMessage", 1}, {"MV2FriendlyFireTrigger", 0},
    {"MV2MissionSetPeriodicMessage", 0}, {"MV2MapAddLabel", 1}, {"MV2RescueSetupTarget", 4},
    {"MV2MissionInitMessageRecord", 1}, // a message shown once, later
    {"MV2HandOverStep", 0}, {"MV2RowStepTo", 1}, // a row's step, said as it comes
    {"MV2PlayMissionMessageFirst", 0},
};

// One source file of row scripts (with its header), read for the text ids a script can show.
class ScriptSource {
public:
    explicit ScriptSource(const fs::path& cpp) {
        code_ = CodeOf(ReadSource(cpp));
        fs::path h = cpp;
        h.replace_extension(".h");
        constants_ = code_ + CodeOf(ReadSource(h));
        // Function definitions: a name and parameters at the start of a line, then a body.
        static const std::regex head(R"((^|\n)[A-Za-z_][\w:<>,\* &]*[\s\*&]([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(const\s*)?\{)");
        for (auto it = std::sregex_iterator(code_.begin(), code_.end(), head); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[2];
            if (name == "if" || name == "for" || name == "while" || name == "switch") continue;
            const size_t open = size_t(it->position(0) + it->length(0) - 1);
            const size_t close = Closing(code_, open);
            if (close == std::string::npos) continue;
            Function& f = functions_[name];
            f.body += code_.substr(open, close - open + 1);
            if (f.params.empty())
                for (const std::string& p : SplitTop((*it)[3])) {
                    std::smatch last;
                    std::string bare = p.substr(0, p.find('='));
                    if (std::regex_search(bare, last, std::regex(R"((\w+)\s*$)"))) f.params.push_back(last[1]);
                }
        }
    }

    bool Defines(const std::string& name) const { return functions_.count(name) != 0; }

    // The functions `script` reaches in this file: those it calls or hands on (a handler or
    // callback it installs), and theirs.
    std::set<std::string> Reached(const std::string& script) {
        std::set<std::string> reached;
        std::vector<std::string> work{script};
        while (!work.empty()) {
            const std::string name = work.back();
            work.pop_back();
            if (!reached.insert(name).second) continue;
            static const std::regex word(R"(\b([A-Za-z_]\w*)\b)");
            const std::string& body = functions_[name].body;
            for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it)
                if (Defines((*it)[1]) && !reached.count((*it)[1])) work.push_back((*it)[1]);
        }
        return reached;
    }

    // The briefing numbers `script` sets as the pending briefing.
    std::set<uint32_t> Briefings(const std::string& script, std::vector<std::string>* unread) {
        std::set<int64_t> numbers;
        static const std::regex pending(R"(\bMV2PendingMission\s*=\s*([^;=][^;]*);)");
        for (const std::string& name : Reached(script)) {
            const std::string& body = functions_[name].body;
            for (auto it = std::sregex_iterator(body.begin(), body.end(), pending); it != std::sregex_iterator(); ++it)
                Resolve((*it)[1], {name, body.substr(0, size_t(it->position(0))), {}}, &numbers, unread,
                        [&](size_t) { unread->push_back(name + ": a briefing number from a parameter"); });
        }
        return Positive(numbers);
    }

    // The ids the function `script` and what it reaches in this file can show; what cannot be
    // read goes to `unread`.
    std::set<uint32_t> Ids(const std::string& script, std::vector<std::string>* unread) {
        const std::set<std::string> reached = Reached(script);
        // The sinks: the calls that show a text, then the file's helpers found to pass one on.
        std::map<std::string, size_t> sinks = kShows;
        std::set<std::pair<std::string, size_t>> seen;
        std::set<int64_t> ids;
        for (bool more = true; more;) {
            more = false;
            for (const std::string& name : reached) {
                const Function& f = functions_[name];
                for (const auto& [sink, index] : std::map<std::string, size_t>(sinks)) {
                    const std::regex at("\\b" + sink + "\\s*\\(");
                    for (auto it = std::sregex_iterator(f.body.begin(), f.body.end(), at); it != std::sregex_iterator(); ++it) {
                        const size_t open = size_t(it->position(0) + it->length(0) - 1);
                        const size_t close = Closing(f.body, open);
                        if (close == std::string::npos) continue;
                        const std::vector<std::string> args = SplitTop(f.body.substr(open + 1, close - open - 1));
                        if (index >= args.size()) continue;
                        Context c{name, f.body.substr(0, size_t(it->position(0))), {}};
                        Resolve(args[index], c, &ids, unread, [&](size_t param) {
                            if (seen.insert({name, param}).second) {
                                sinks[name] = param;
                                more = true;
                            }
                        });
                    }
                }
            }
        }
        return Positive(ids);
    }

private:
    struct Context {
        std::string function;
        std::string before; // the function's code before the call
        std::map<std::string, std::set<int64_t>> never; // values a name cannot have here
    };

    static std::set<uint32_t> Positive(const std::set<int64_t>& values) {
        std::set<uint32_t> out; // 0 names no text
        for (int64_t v : values)
            if (v > 0 && v <= 0xFFFFFFFF) out.insert(uint32_t(v));
        return out;
    }

    // The values `e` can take at the call: literals, named constants and tables, conditionals,
    // sums and differences, a remainder's range, locals by their loop or assignment; a parameter
    // of the function passes the value on from its callers (`passesParam`), except in arithmetic
    // under a `case` group of the function's switch, where it takes the group's labels.
    void Resolve(std::string e, const Context& c, std::set<int64_t>* ids, std::vector<std::string>* unread,
                 const std::function<void(size_t)>& passesParam) {
        e = Trim(e);
        // Casts and brackets around the id.
        static const std::regex cast(R"(^(?:u?int\d+_t|static_cast<\w+>)\s*\((.*)\)$)");
        std::smatch m;
        if (std::regex_match(e, m, cast) && Closing(e, e.find('(')) == e.size() - 1) return Resolve(m[1], c, ids, unread, passesParam);
        if (e.size() > 1 && (e[0] == '(' || e[0] == '{') && Closing(e, 0) == e.size() - 1) {
            for (const std::string& part : SplitTop(e.substr(1, e.size() - 2))) Resolve(part, c, ids, unread, passesParam);
            return;
        }
        if (std::string condition, yes, no; Ternary(e, &condition, &yes, &no)) {
            Resolve(yes, c, ids, unread, passesParam);
            // `x == N ? a : b`: b never sees x at N.
            Context otherwise = c;
            static const std::regex equals(R"(^\s*(\w+)\s*==\s*(\d+)\s*$)");
            if (std::smatch q; std::regex_match(condition, q, equals)) otherwise.never[q[1]].insert(std::stoll(q[2]));
            Resolve(no, otherwise, ids, unread, passesParam);
            return;
        }
        if (IsNumber(e)) {
            ids->insert(int64_t(std::stoll(e)));
            return;
        }
        if (e == "-1" || e == "nullptr") return;
        for (const char op : {'+', '-'}) {
            const std::vector<std::string> terms = SplitTop(e, op);
            if (terms.size() != 2 || terms[0].empty() || e.find("->") != std::string::npos) continue;
            std::set<int64_t> left, right;
            ResolveTerm(terms[0], c, &left, unread);
            ResolveTerm(terms[1], c, &right, unread);
            for (int64_t l : left)
                for (int64_t r : right) ids->insert(op == '+' ? l + r : l - r);
            return;
        }
        if (const std::vector<std::string> r = SplitTop(e, '%'); r.size() == 2 && IsNumber(r[1])) {
            for (int64_t v = 0; v < std::stoll(r[1]); ++v) ids->insert(v);
            return;
        }
        // A named table read by index, or a field of its rows.
        static const std::regex table(R"(^(k\w+)\s*\[[^\]]*\](?:\.(\w+))?$)");
        if (std::regex_match(e, m, table)) {
            if (!Table(m[1], m[2], ids)) unread->push_back(c.function + ": " + e);
            return;
        }
        if (!IsName(e)) {
            unread->push_back(c.function + ": " + e);
            return;
        }
        // A named constant (kName).
        if (e[0] == 'k' && std::regex_search(constants_, m, std::regex("\\b" + e + R"(\s*=\s*(\d+)\b)"))) {
            ids->insert(int64_t(std::stoll(m[1])));
            return;
        }
        // A parameter: the function passes the id on, and its callers name it.
        const Function& f = functions_[c.function];
        for (size_t p = 0; p < f.params.size(); ++p)
            if (f.params[p] == e) return passesParam(p);
        // A local: the last loop over a range, over a list or a parameter, or assignment before the call.
        std::string found;
        size_t foundAt = 0;
        const auto last = [&](const std::regex& r, int group) {
            for (auto it = std::sregex_iterator(c.before.begin(), c.before.end(), r); it != std::sregex_iterator(); ++it)
                if (size_t(it->position(0) + it->length(0)) >= foundAt) {
                    foundAt = size_t(it->position(0) + it->length(0));
                    found = group < 0 ? it->str(0) : it->str(size_t(group));
                }
        };
        const std::regex range("for\\s*\\(\\s*\\w+\\s+" + e + R"(\s*=\s*(\d+)\s*;\s*)" + e + R"(\s*<=\s*(\d+))");
        last(range, -1);
        const std::regex over("for\\s*\\(\\s*\\w+\\s+" + e + R"(\s*:\s*([^)]*)\))");
        last(over, 1);
        const std::regex assigned("\\b" + e + R"(\s*=\s*([^;=][^;]*);)");
        last(assigned, 1);
        if (found.empty()) {
            unread->push_back(c.function + ": " + e);
        } else if (std::regex_match(found, m, range)) {
            for (int64_t id = std::stoll(m[1]); id <= std::stoll(m[2]); ++id) ids->insert(id);
        } else {
            Resolve(found, c, ids, unread, passesParam);
        }
    }

    // A term of a sum or difference: a parameter there takes the labels of the `case` group the
    // code stands under.
    void ResolveTerm(const std::string& term, const Context& c, std::set<int64_t>* values,
                     std::vector<std::string>* unread) {
        const Function& f = functions_[c.function];
        if (std::find(f.params.begin(), f.params.end(), Trim(term)) != f.params.end()) {
            static const std::regex group(R"((?:case\s+\d+\s*:\s*)+)");
            static const std::regex label(R"(case\s+(\d+))");
            std::string labels;
            for (auto it = std::sregex_iterator(c.before.begin(), c.before.end(), group); it != std::sregex_iterator(); ++it)
                labels = it->str(0);
            const std::set<int64_t>& never = c.never.count(Trim(term)) ? c.never.at(Trim(term)) : std::set<int64_t>{};
            for (auto it = std::sregex_iterator(labels.begin(), labels.end(), label); it != std::sregex_iterator(); ++it)
                if (!never.count(std::stoll((*it)[1]))) values->insert(std::stoll((*it)[1]));
            if (labels.empty()) unread->push_back(c.function + ": " + term);
            return;
        }
        Resolve(term, c, values, unread, [&](size_t) { unread->push_back(c.function + ": " + term); });
    }

    // The values of the named table (or of one field of its rows).
    bool Table(const std::string& name, const std::string& field, std::set<int64_t>* ids) {
        std::smatch m;
        const std::regex def(R"((\w+)\s+)" + name + R"(\s*\[[^\]]*\]\s*=\s*\{)");
        if (!std::regex_search(constants_, m, def)) return false;
        const size_t open = size_t(m.position(0) + m.length(0) - 1);
        const size_t close = Closing(constants_, open);
        if (close == std::string::npos) return false;
        const std::vector<std::string> rows = SplitTop(constants_.substr(open + 1, close - open - 1));
        size_t column = 0;
        if (!field.empty()) {
            // The field's place among the members of the row's struct.
            std::smatch s;
            if (!std::regex_search(constants_, s, std::regex("struct\\s+" + std::string(m[1]) + R"(\s*\{([^}]*)\})")))
                return false;
            std::vector<std::string> members;
            static const std::regex member(R"((\w+)\s*[,;])");
            const std::string list = s[1];
            for (auto it = std::sregex_iterator(list.begin(), list.end(), member); it != std::sregex_iterator(); ++it)
                members.push_back((*it)[1]);
            const auto at = std::find(members.begin(), members.end(), field);
            if (at == members.end()) return false;
            column = size_t(at - members.begin());
        }
        for (std::string row : rows) {
            if (!field.empty()) {
                if (row.size() < 2 || row[0] != '{') return false;
                const std::vector<std::string> cells = SplitTop(row.substr(1, row.size() - 2));
                if (column >= cells.size()) return false;
                row = cells[column];
            }
            if (!IsNumber(row)) return false;
            ids->insert(int64_t(std::stoll(row)));
        }
        return true;
    }

    std::string code_, constants_;
    std::map<std::string, Function> functions_;
};

// Each campaign row's script name, as the mission table's source gives it.
std::vector<std::string> ScriptNames() {
    const std::string code = CodeOf(ReadSource(kSource / "game/missions/missionflow.cpp"));
    const size_t at = code.find("kMV2MissionTable[kMV2MissionRows] = {");
    std::vector<std::string> names;
    if (at == std::string::npos) return names;
    const size_t open = code.find('{', at), close = Closing(code, open);
    for (const std::string& row : SplitTop(code.substr(open + 1, close - open - 1))) {
        if (row.size() < 2) continue;
        names.push_back(SplitTop(row.substr(1, row.size() - 2))[0]);
    }
    return names;
}

// Texture reads of the language's font pages: nothing is drawn here.
TvTexture* NoTexture(const char*, const char*) {
    static int page;
    return reinterpret_cast<TvTexture*>(&page);
}
bool Keep(TvTexture*) {
    return true;
}
bool Mipmapping() {
    return false;
}
bool SetMipmapping(bool) {
    return true;
}

// A copy of the sample folder with its menu file loaded, the font pages stood in for; the file
// freed and the texture calls put back at the end.
class LoadedSample {
public:
    LoadedSample() : saved_(gMV2ResourceTextureCalls) {
        gMV2ResourceTextureCalls = {NoTexture, Keep, Mipmapping, SetMipmapping};
        ok_ = engine_.ok() && SampleDataCopy(folder_.path()) && MV2LoadMenuResourceFile(".\\DATA\\menu.mv2") == 1;
    }
    ~LoadedSample() {
        MV2FreeMenuResourceFile();
        gMV2ResourceTextureCalls = saved_;
    }
    bool ok() const { return ok_; }
    std::string path() const { return folder_.path(); }

private:
    NullEngine engine_;
    DataFolder folder_;
    const MV2ResourceTextureCalls saved_;
    bool ok_ = false;
};

TEST(SampleWords, EveryTextARowScriptCanShowIsInTheGeneratedChunk) {
    const std::vector<std::string> names = ScriptNames();
    ASSERT_EQ(names.size(), size_t(kMV2MissionRows)) << "the mission table's source not read";
    for (int32_t row = 0; row < kMV2MissionRows; ++row)
        ASSERT_EQ(names[size_t(row)] == "MV2InitialiseDropPoints",
                  kMV2MissionTable[row].script == static_cast<MV2MissionScript>(MV2InitialiseDropPoints))
            << "row " << row << " read as " << names[size_t(row)];

    LoadedSample folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(MV2CreateLanguage(2057), 1);

    std::map<std::string, ScriptSource> sources;
    std::error_code ec;
    // The rows the sample plays: 1 to 39 (rows 23 to 25 are never current; row 38 leads by its
    // markers and shows no words of its own).
    std::vector<int32_t> rows;
    for (int32_t row = 1; row <= 39; ++row)
        if ((row < 23 || row > 25) && row != 38) rows.push_back(row);
    for (int32_t row : rows) {
        const std::string& script = names[size_t(row)];
        if (script == "MV2InitialiseDropPoints") continue; // rows never played
        SCOPED_TRACE(testing::Message() << "row " << row << " (" << script << ")");
        ScriptSource* source = nullptr;
        for (const auto& entry : fs::directory_iterator(kSource / "game/missions")) {
            if (entry.path().extension() != ".cpp") continue;
            auto it = sources.try_emplace(entry.path().string(), entry.path()).first;
            if (it->second.Defines(script)) source = &it->second;
        }
        ASSERT_NE(source, nullptr) << "the script's source not found";
        std::vector<std::string> unread;
        const std::set<uint32_t> ids = source->Ids(script, &unread);
        const std::set<uint32_t> briefings = source->Briefings(script, &unread);
        for (const std::string& u : unread) ADD_FAILURE() << "an id not read from the script: " << u;
        for (uint32_t number : briefings) {
            const std::string name = "brief" + std::to_string(number);
            EXPECT_TRUE(fs::file_size(fs::path(folder.path()) / "ANIMS" / (name + ".bik"), ec) > 0 && !ec)
                << name << ": no movie";
            EXPECT_TRUE(fs::file_size(fs::path(folder.path()) / "DATA" / (name + ".dat"), ec) > 0 && !ec)
                << name << ": no subtitles";
            EXPECT_NE(SampleBriefingLines(int32_t(number)), nullptr) << name;
            EXPECT_EQ(SampleBriefingRow(int32_t(number)), row) << name << " speaks of another row";
        }
        for (uint32_t id : ids) {
            MV2TextDescriptor d{nullptr, id, 0, -1, -1, 0, 0};
            MV2GetText(&d);
            EXPECT_TRUE(d.text && d.width > 0) << "text " << id << " missing from the sample";
        }
        // Row 28 speaks by its briefing alone, row 31 by its cut-scenes and the drive's words;
        // row 33 shows no words of its own.
        if (row != 28 && row != 31 && row != 33) {
            EXPECT_FALSE(ids.empty()) << "no text read";
        }
    }
    MV2DestroyLanguage();
}

// Every text id stands once in each language of the generated chunk: the game takes the first
// record of an id, so a second one (another row's line under the same id) is never shown and the
// first is shown where the second was meant.
TEST(SampleWords, EveryTextIdStandsOnceInTheGeneratedChunk) {
    LoadedSample folder;
    ASSERT_TRUE(folder.ok());
    for (uint32_t language : {2057u, 1033u}) {
        ASSERT_EQ(MV2CreateLanguage(language), 1) << language;
        const uint32_t count = gMV2MenuResource.dir[MV2_CHUNK_LANGUAGES].count2;
        EXPECT_GT(count, 100u) << "the texts of language " << language << " not read";
        std::map<uint32_t, int32_t> seen;
        for (uint32_t i = 0; i < count; ++i)
            ++seen[MV2ReadU32(gMV2MenuResource.language.textIndex + i * kMV2TextIndexPairSize)];
        for (const auto& [id, times] : seen)
            EXPECT_EQ(times, 1) << "text " << id << " stands " << times << " times in language " << language;
        MV2DestroyLanguage();
    }
}

} // namespace
