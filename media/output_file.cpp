// SPDX-License-Identifier: BSD-2-Clause
#include "media/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/cleanup.h"

namespace qzproc {

namespace {

std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Follows symbolic links to the file they name, existing or not; false when
// they loop (ELOOP, as open would say).
bool FollowLinks(const std::string& path, std::string* target) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : DirOf(p) + link;
    }
    errno = ELOOP;
    return false;
}

// The temporary name beside target: ".NAME.part-XXXXXX", with NAME shortened
// (at a character boundary) when the whole would exceed the directory's
// longest name. The user's own name is never shortened.
std::string TempPattern(const std::string& target) {
    const std::string dir = DirOf(target);
    std::string base = target.substr(dir.size());
    const long max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const size_t limit = max > 0 ? size_t(max) : size_t(NAME_MAX);
    const std::string suffix = ".part-XXXXXX";
    size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    // And the whole path within PATH_MAX, so that any name the system takes can be written.
    const size_t pathRoom = size_t(PATH_MAX) - 1;
    const size_t fixed = dir.size() + 1 + suffix.size();
    room = std::min(room, pathRoom > fixed ? pathRoom - fixed : 0);
    if (base.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return dir + "." + base + suffix;
}

}  // namespace

bool IsDeviceOrPipe(const std::string& path) {
    struct stat st {};
    return path != "-" && stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

std::string OutputRefusal(const std::string& path) {
    struct stat st {};
    if (path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "cannot write '" + path + "': it is a directory";
    return std::string();
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
    if (path == "-") {
        path_ = path;
        file_ = stdout;
        isStdout_ = true;
        NoteDirectOutput();
        return true;
    }
    return Create(path, true, error);
}

bool OutputFile::Reserve(const std::string& path, std::string* error) { return Create(path, false, error); }

bool OutputFile::Create(const std::string& path, bool keepOpen, std::string* error) {
    path_ = path;
    auto fail = [&](const std::string& why) {
        *error = "cannot write '" + path + "': " + why;
        return false;
    };
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail("it is a directory");
    if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // Nothing to rename over: the data goes straight in.
        direct_ = true;
        temp_ = path;
        NoteDirectOutput();
        if (keepOpen && (file_ = std::fopen(path.c_str(), "wb")) == nullptr) return fail(std::strerror(errno));
        return true;
    }
    if (!FollowLinks(path, &target_)) return fail(std::strerror(errno));
    std::string pattern = TempPattern(target_);
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return fail(std::strerror(errno));
    temp_ = pattern;
    cleanup_ = RemoveOnSignal(temp_);
    if (exists) {
        // The replacement keeps what the user set on the file it replaces.
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, uid_t(-1), st.st_gid) != 0) {
            // Not permitted: the file becomes the user's own, as with any new file.
        }
        fchmod(fd, st.st_mode & 0777);
    } else {
        // mkstemp makes the file private; give it the permissions a plain fopen would.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    if (keepOpen) {
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            const int saved = errno;
            close(fd);
            Discard();
            return fail(std::strerror(saved));
        }
    } else {
        close(fd);
    }
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (done_) return true;
    if (isStdout_) {
        done_ = true;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            *error = "cannot write to standard output: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    }
    if (file_ != nullptr) {
        const bool bad = std::ferror(file_) != 0;
        const int saved = errno;
        const int rc = std::fclose(file_);
        file_ = nullptr;
        if (bad || rc != 0) {
            *error = "cannot write '" + path_ + "': " + std::strerror(bad ? saved : errno);
            Discard();
            return false;
        }
    }
    if (!direct_ && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = "cannot write '" + path_ + "': " + std::strerror(errno);
        Discard();
        return false;
    }
    done_ = true;
    ForgetOnSignal(cleanup_);
    cleanup_ = -1;
    return true;
}

void OutputFile::Discard() {
    if (file_ != nullptr && !isStdout_) std::fclose(file_);
    file_ = nullptr;
    if (!done_ && !direct_ && !temp_.empty()) unlink(temp_.c_str());
    ForgetOnSignal(cleanup_);
    cleanup_ = -1;
    done_ = true;
}

}  // namespace qzproc
