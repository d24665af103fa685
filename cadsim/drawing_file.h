// Why a drawing file could not be opened, in the operator's words. The DXF reader's own messages
// speak of group codes and sections, which helps with a damaged DXF file but not with a file that
// is no DXF drawing at all (an image, an AutoCAD DWG drawing), nor with one that is not there.
#pragma once

#include <string>

#include "common/text.h"

namespace quernel::cadsim {

// What a file the reader refused is, judged by the file system and the file's first bytes.
enum class RefusedDrawing {
    Missing,  // no such file
    Folder,   // a folder, not a file
    Dwg,      // an AutoCAD drawing in its own format (it starts "AC10..")
    NotDxf,   // some other file: it does not start as a DXF file does (0 SECTION, or a comment)
    Dxf,      // it starts as a DXF file: a damaged one, whose reader's message says where
};

RefusedDrawing judgeRefusedDrawing(const std::string& path);

// Why the drawing at `path` (UTF-8) could not be opened: for a file of kind Dxf the reader's
// message (already in Japanese), for the others what the file is and what to do about it.
Text refusedDrawingReason(const std::string& path, RefusedDrawing kind, const Text& readerMessage);
// "図面を開けませんでした。", the path and the reason, for a message box.
Text refusedDrawingMessage(const std::string& path, RefusedDrawing kind, const Text& readerMessage);
// The same on one line, for a log.
Text refusedDrawingLogLine(const std::string& path, RefusedDrawing kind, const Text& readerMessage);

}  // namespace quernel::cadsim
