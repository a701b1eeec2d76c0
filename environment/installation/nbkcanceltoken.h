#pragma once

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Cancels a long operation (load steps, git jobs, downloads, application
// creation, project changes). Workers poll isCanceled() between steps;
// objects that run child processes connect `canceled` to their cancel action.
// Always held by ptr_t and made with std::make_shared.
class NbkCancelToken : public QObject
{
    Q_OBJECT
public:
    using ptr_t = std::shared_ptr<NbkCancelToken>;

    NbkCancelToken();
    ~NbkCancelToken() override;

    bool isCanceled() const { return m_canceled.load(); }
    // Sets the flag, then emits `canceled`; later calls do nothing.
    void cancel();

signals:
    void canceled();

private:
    std::atomic<bool> m_canceled {false};
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

// The constructor registers it as "NbkCancelToken::ptr_t" for queued connections.
Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::NbkCancelToken::ptr_t)
