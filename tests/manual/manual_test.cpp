// SPDX-License-Identifier: BSD-2-Clause
// Every command and option that qzproc's help texts name is in the manual.
// The help texts are read from the built program, so a new option needs no
// edit here, only its entry in docs/qzproc.md.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Help(const std::string& command) {
    const std::string line = std::string("'") + QZPROC_PATH + "' " + command + " --help 2>&1";
    std::string out;
    if (FILE* p = popen(line.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Manual() {
    std::ifstream in(QZ_MANUAL);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The commands of the top-level help: the first word of each line under "Commands:".
std::vector<std::string> Commands(const std::string& help) {
    std::vector<std::string> commands;
    const size_t at = help.find("Commands:");
    std::istringstream in(at == std::string::npos ? std::string() : help.substr(at));
    std::string line;
    std::getline(in, line);
    const std::regex entry("^  ([a-z]+)\\b.*");
    std::smatch m;
    while (std::getline(in, line) && !line.empty())
        if (std::regex_match(line, m, entry)) commands.push_back(m[1]);
    return commands;
}

// Every "--name" in a text, and every "-x" that starts an option line.
std::set<std::string> Options(const std::string& help) {
    std::set<std::string> options;
    const std::regex longOption("(^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), longOption); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    const std::regex shortOption("(^|\\n) +(-[A-Za-z])[, ]");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), shortOption); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    return options;
}

// option as a whole word of text: "--watermark" is not found in "--watermark-pos".
bool Mentions(const std::string& text, const std::string& option) {
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const size_t end = at + option.size();
        auto word = [&](size_t i) { return std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-'; };
        if ((at == 0 || !word(at - 1)) && (end == text.size() || !word(end))) return true;
    }
    return false;
}

TEST(QzprocManual, NamesEveryCommandAndOptionOfTheHelpTexts) {
    const std::string manual = Manual();
    ASSERT_FALSE(manual.empty()) << QZ_MANUAL;
    const std::string top = Help("");
    const std::vector<std::string> commands = Commands(top);
    ASSERT_FALSE(commands.empty()) << "no commands in qzproc --help:\n" << top;
    for (const std::string& option : Options(top)) EXPECT_TRUE(Mentions(manual, option)) << option;
    for (const std::string& command : commands) {
        EXPECT_TRUE(Mentions(manual, "qzproc " + command)) << "command " << command;
        const std::string help = Help(command);
        ASSERT_NE(help.find("Usage: qzproc " + command), std::string::npos) << help;
        for (const std::string& option : Options(help))
            EXPECT_TRUE(Mentions(manual, option)) << option << " of qzproc " << command << " --help";
    }
}

}  // namespace
