#pragma once

#include <QFrame>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A frame around one entry widget that can mark the entry as invalid; the
// marking itself (a red border) is applied by setErrorFrameStyle.
//
// Deliberately without Q_OBJECT: the error style sheet selects ".QFrame",
// which matches only objects whose meta-object class is QFrame itself. That
// keeps the border on this frame and off any frame-derived widget inside it.
class ErrorFrame : public QFrame
{
public:
    // Takes over widget as the frame's only content.
    explicit ErrorFrame(QWidget* widget, QWidget* parent = nullptr);
    ~ErrorFrame() override;

    // Whether the wrapped entry holds a valid value; true until told otherwise.
    bool valid = true;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
