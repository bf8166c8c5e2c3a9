// OutputFile: one output of the conversion, written so that the file it replaces stays as it was
// until the caller commits, and can be put back after a commit.
// In: the output's path as the user gave it. Out: the file that path finally names (after
// following symbolic links, which stay) holds what was written:
//   - a regular file, or none yet: written under a temporary name beside it, renamed into place by
//     Commit with the old file's permission bits; the old file is kept aside until DropOld, and
//     Restore puts it back (or removes the new file when there was none);
//   - a device, FIFO or other non-regular file: written in place, as it cannot be replaced; a FIFO
//     that no process reads is refused. What was written there cannot be taken back.
// A folder is refused at Open. Every failure is an MshConvertError naming the path.
// Replacing by rename gives the path a new file: other hard links keep the old content.
#pragma once

#include <string>

class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Open();
    void Write(const std::string& text);
    void Close();
    void Commit();
    void Restore();
    void DropOld();

private:
    [[noreturn]] void Fail(const std::string& what, int error) const;

    std::string path_;       // as given, used in messages
    std::string target_;     // the file the path names after following links
    std::string temporary_;  // beside target_; empty when writing in place
    std::string old_;        // the replaced file kept aside after Commit; empty when none
    int descriptor_ = -1;
    bool had_old_ = false;
    bool committed_ = false;
};
