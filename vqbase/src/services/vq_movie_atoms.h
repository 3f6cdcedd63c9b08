// Movie atoms the demuxer does not report.
#pragma once
#include <string>

namespace vq_movie {

// The gamma level of the 'gama' atom in the first video track's sample
// description; false when the file has none.
bool find_gamma_atom(const std::string& path, double* level);

}  // namespace vq_movie
