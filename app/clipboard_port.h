// The system clipboard behind the grid commands' clipboard port, as Unicode text.
#pragma once

#include "grid/clipboard.h"

namespace quernel {

class QtClipboardPort : public ClipboardPort {
  public:
    // Qt does not report a clipboard that another program holds open, so an attempt fails only
    // where Qt says so, which it never does: every attempt counts as a success.
    bool tryPutText(const Text& text) override;
    // Empty when the clipboard holds no text.
    Text getText() override;
};

}  // namespace quernel
