// kzisp-cli's entry on Windows. The arguments are taken in UTF-16 from the command line
// itself (CommandLineToArgvW) and handed on in UTF-8, the text the program holds; the C
// runtime's own argv is in the ANSI code page and would lose any character outside it.
// The console is switched to UTF-8 for the same reason.
#include <io.h>
#include <windows.h>
// After windows.h: CommandLineToArgvW.
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "files/path_text.h"

int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::cerr << "kzisp-cli: cannot read the command line\n";
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(kzisp::utf8Of(std::filesystem::path(std::wstring(wide[i]))));
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SetConsoleOutputCP(CP_UTF8);
    kzisp::cli::CliEnvironment env{std::cout, std::cerr, std::cin, _isatty(_fileno(stderr)) != 0,
                                   _isatty(_fileno(stdin)) != 0};
    return kzisp::cli::runCli(count, argv.data(), env);
}
