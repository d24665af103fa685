// ASCII DXF in and out at the level of group pairs: the reader keeps every pair of the file, and
// the writer sends back unchanged pairs byte for byte, so that a drawing that is read and
// written without edits comes out identical.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "cadsim/drawing.h"
#include "common/text.h"

namespace quernel::cadsim {

// A file that cannot be read or written. For a malformed file the message starts with the
// line number ("line 123: group code expected, found 'abc'").
class DxfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads an ASCII DXF file (R12 to 2018). The drawing's fileName is the file's absolute path.
Drawing readDxf(const std::string& path);
Drawing readDxfBytes(std::string_view bytes, Text fileName);

// Writes the drawing through a temporary file in the target's folder that is then renamed over
// the target, so that a failed write leaves the target as it was.
void writeDxf(const Drawing& drawing, const std::string& path);
std::string writeDxfBytes(const Drawing& drawing);

}  // namespace quernel::cadsim
