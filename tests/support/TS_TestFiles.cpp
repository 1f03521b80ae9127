/*
 * Helpers for tests that name temporary files, load a file into memory and run gifsicle through
 * the shell.
 */
#include "TS_TestFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::string temporaryPath(const std::string &name)
{
    const char *folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    return path + "/zembra_" + std::to_string(getpid()) + "_" + name;
}

bool readFileBytes(const std::string &path, std::vector<uint8_t> &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error, and ferror tells which it was.
    const bool good = !std::ferror(file);
    std::fclose(file);
    return good;
}

int runGifsicle(const std::string &path, std::string &output)
{
    // The shell adds a last line such as "exit 1", so the status travels in the captured text. It
    // is taken from the last match, as gifsicle's own messages come before it; 127 is the shell's
    // status for a command not found.
    const std::string command = "gifsicle -o /dev/null '" + path + "' 2>&1; echo \"exit $?\"";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    output.clear();
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    pclose(pipe);
    const size_t mark = output.rfind("exit ");
    if (mark == std::string::npos)
        return -1;
    const int status = std::atoi(output.c_str() + mark + 5);
    output.erase(mark);
    return status == 127 ? -1 : status;
}
