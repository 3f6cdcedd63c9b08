// Media fixtures written at test time with the ffmpeg program.
#pragma once
#include <string>
#include <vector>

namespace media_fixtures {

// A fresh directory under the system's temporary folder, removed with its contents
// when the object goes away.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the ffmpeg program with the given arguments (quiet, never asking); true on success.
bool run_ffmpeg(const std::vector<std::string>& args);

// A short QuickTime movie (32x32 test pattern, MPEG-4 part 2) with the given
// title and comment as metadata; empty on failure.
std::string write_movie(const scratch_dir& dir, const std::string& name, const std::string& title,
                        const std::string& comment);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace media_fixtures
