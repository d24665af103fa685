#include "app/cad_backend.h"

#include <filesystem>

#include "cadsim/drawing.h"
#include "cadsim/drawing_file.h"
#include "common/file.h"
#include "dxf/dxf_message.h"

namespace quernel {

std::string bundledSamplePath(const std::string& executablePath) {
    namespace fs = std::filesystem;
    const fs::path exeDir = pathFromUtf8(executablePath).parent_path();
    const fs::path candidates[] = {
        exeDir / "examples" / "parts-list.dxf",
        exeDir / ".." / ".." / "examples" / "parts-list.dxf",
        fs::path(QUERNEL_SOURCE_DIR) / "examples" / "parts-list.dxf",
    };
    std::error_code ec;
    for (const fs::path& p : candidates) {
        if (fs::is_regular_file(p, ec)) return utf8FromPath(fs::weakly_canonical(p, ec));
    }
    return {};
}

std::string openDrawing(cadsim::SimCad& cad, const std::string& path) {
    if (path.empty()) {
        cad.setState(cadsim::CadState::RunningNoDrawing);
        return "図面が指定されず、付属の見本図面 examples/parts-list.dxf も見つかりませんでした。";
    }
    try {
        cad.open(cadsim::readDxf(path));
        return {};
    } catch (const std::exception& e) {
        cad.setState(cadsim::CadState::RunningNoDrawing);
        return toUtf8(cadsim::refusedDrawingMessage(path, cadsim::judgeRefusedDrawing(path),
                                                    dxf::messageInJapanese(e.what())));
    }
}

}  // namespace quernel
