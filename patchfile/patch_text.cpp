#include "patchfile/patch_text.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

File open_regular(const char* path, const char* mode)
{
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    return File(std::fopen(path, mode));
}

bool write_whole_file(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    const std::size_t slash = path.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".saving_XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        std::printf("Cannot create a file beside [%s]: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::FILE* file = fdopen(fd, "w");
    bool written = file && write(file) && std::fflush(file) == 0 && !std::ferror(file) && fsync(fd) == 0;
    const int error = errno;
    written = (file ? std::fclose(file) : close(fd)) == 0 && written;
    if (written) {
        // Temporary files are private; the patch gets the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(temporary.c_str(), 0666 & ~mask);
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::printf("Cannot write [%s]: %s\n", path.c_str(), std::strerror(written ? errno : error));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool TokenReader::next(std::string& token)
{
    token.clear();
    int c;
    do
        c = std::getc(file_);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;
    while (c != EOF && !std::isspace(c)) {
        token.push_back(static_cast<char>(c));
        c = std::getc(file_);
    }
    count_++;
    return true;
}

int read_int(const char* text)
{
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

float read_real(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

int digits_in(const char* key, int first, int last)
{
    const int length = static_cast<int>(std::strlen(key));
    int v = 0;
    for (int i = first - 1; i < last && i < length && std::isdigit(static_cast<unsigned char>(key[i])); i++)
        v = v * 10 + (key[i] - '0');
    return v;
}

int int_from(const char* key, int position)
{
    if (static_cast<int>(std::strlen(key)) < position)
        return 0;
    return read_int(key + position - 1);
}

void read_patch_line(GENERATOR& patch, const std::string& token, int line, const KindRow* rows, size_t count)
{
    const ZSTR_PARSER fields(token.c_str(), ';');
    const int separators = fields.get_nbr_champs();
    if (separators < 2) {
        std::printf("Ligne %d semble avoir moins de 2 parametres\n", line);
        return;
    }
    const Champ name = fields.get_champ(0);
    if (!name) {
        std::printf("Line %d: a line without a module name is ignored\n", line);
        return;
    }
    const PatchLine patch_line{patch, fields, separators, line, name.get()};
    bool group_done = false;
    for (const KindRow* row = rows; row != rows + count; row++) {
        if ((row->one_of_group && group_done) || !std::strstr(name.get(), row->word))
            continue;
        group_done = group_done || row->one_of_group;
        row->run(patch_line);
    }
}
