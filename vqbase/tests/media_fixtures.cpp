/*
 * Gives tests a private directory and fills it with files, some of them produced by running ffmpeg
 * as a child process. Callers make the directory first and pass it along, and its destructor
 * deletes everything in it.
 */
#include "media_fixtures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace media_fixtures {

scratch_dir::scratch_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vq-media-XXXXXX").string();
  // mkdtemp replaces the X's in place. If it fails the path stays empty, and the destructor then
  // removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

scratch_dir::~scratch_dir() {
  // With an error code the removal reports failure instead of throwing from a destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer into the strings of all, which must not change before the spawn.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // Death by a signal counts as failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string write_movie(const scratch_dir& dir, const std::string& name, const std::string& title,
                        const std::string& comment) {
  const std::string path = dir.file(name);
  // 0.4 seconds at 5 frames per second gives two frames.
  const bool ok = run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5", "-t", "0.4", "-c:v", "mpeg4",
                              "-movflags", "use_metadata_tags", "-metadata", "title=" + title, "-metadata",
                              "comment=" + comment, "-fflags", "+bitexact", path});
  return ok ? path : std::string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace media_fixtures
