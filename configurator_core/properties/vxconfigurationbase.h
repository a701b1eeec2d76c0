#pragma once

#include "configurator_core/notices/vxnotice.h"
#include "configurator_core/notices/vxnoticetype.h"

#include <QObject>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The document object of a configurator: its subclasses own the property
// sets. It carries the versions of the writing tool and of the file format,
// the modified and loading flags, announces loads, changes and undo replay
// through its signals, and answers the document's notices.
//
// Change ids of configurationChanged: 0 an edit described in words, -1
// ignored, -8000 import, -8010 opened, -8020 saved as, -8030 saved, -8040
// closed, -8050 pasted, -9000 modified changed, -9010 change collector,
// -9020 rename the current undo step, -9030 replace its state, -9090 clear
// the undo history.
class VxConfigurationBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified WRITE setModified NOTIFY modifiedChanged)

public:
    VxConfigurationBase(int majorVersion, int minorVersion, int patchVersion, QObject* parent = nullptr,
                        int formatVersion = 0);
    ~VxConfigurationBase() override;

    // The type of the most severe notice; Side Effect when there are none.
    virtual VxNoticeType mostSevereNoticeType();
    // Whether a document opened from a file other than its own save path counts as unmodified.
    virtual bool keepsCleanOnRenamedOpen();
    // Fills out with the current notices; the base leaves out as it is.
    virtual void notices(VxNotices& out);
    // Starts a new document: all values back to their defaults, not modified.
    virtual void reset();
    virtual void resetToDefaults();

    int majorVersion() const { return m_majorVersion; }
    int minorVersion() const { return m_minorVersion; }
    int patchVersion() const { return m_patchVersion; }
    int formatVersion() const { return m_formatVersion; }

    // Set by the file manager and the main window around loads and pastes;
    // the undo history ignores changes meanwhile.
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }

    bool isModified() const { return m_modified; }
    // Emits modifiedChanged also when the flag does not change.
    void setModified(bool modified);

    // All notices numbered, one per line: "1. Error: Bad value."
    QString noticesText();
    bool hasNoErrors();

signals:
    void configurationChanged(QString description, int id);
    void modifiedChanged();
    void configLoading();
    void configLoaded();
    void widgetLayoutChanged();
    void undoExecutionStart();
    void undoExecutionEnd();

public slots:
    virtual void onConfigLoaded();

private:
    int m_majorVersion;
    int m_minorVersion;
    int m_patchVersion;
    int m_formatVersion;
    bool m_modified = false;
    bool m_loading = false;
};

} // namespace config_toolkit
} // namespace nimbar
