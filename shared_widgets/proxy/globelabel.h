#pragma once

#include <QLabel>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A 16 by 16 pixel indicator of whether the tool works online or on local
// content (offline).
class GlobeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit GlobeLabel(QWidget* parent = nullptr);
    ~GlobeLabel() override;

    void updateState(bool localContent, bool switchable);
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
