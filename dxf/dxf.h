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

// Where a drawing read from a file keeps the file's bytes. InMemory: the drawing holds them and
// stays whole whatever becomes of the file. ReadAgain: the file is kept open and read again
// where its bytes are needed (decoding an entity, writing the drawing), so that a large drawing
// costs little more memory than its entities; for a program that uses the drawing briefly. The
// file must then stay as it is until the drawing is written: a change is noticed and refused
// (DxfError). Where a file held open cannot be replaced (Windows), the bytes stay in memory.
enum class SourceBytes { InMemory, ReadAgain };

// Reads an ASCII DXF file (R12 to 2018). The drawing's fileName is the file's absolute path.
Drawing readDxf(const std::string& path, SourceBytes keep = SourceBytes::InMemory);
Drawing readDxfBytes(std::string_view bytes, Text fileName);

// Writes the drawing through a temporary file in the target's folder that is then renamed over
// the target, so that a failed write leaves the target as it was. The target may be the file
// the drawing was read from.
void writeDxf(const Drawing& drawing, const std::string& path);
std::string writeDxfBytes(const Drawing& drawing);

}  // namespace quernel::cadsim
