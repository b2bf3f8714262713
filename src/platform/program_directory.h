// The folder of the running executable, ending in its separator.
#pragma once

namespace tarnwick {

// Zero-fills `buffer`, stores the full path of the running executable and cuts
// it after the last '/' so that a file name can be appended. False when the buffer is
// missing, `size` is not positive or the path cannot be had or does not fit.
bool GetProgramDirectory(char* buffer, int size);

}  // namespace tarnwick
