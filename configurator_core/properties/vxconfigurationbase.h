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
//
// One edit, from widget to undo step (the smallest complete wiring is
// testsupport/toolkit/undotestfixture.h):
// 1. The widget's binding (properties/vxbinding.cpp) calls applyWidgetValue,
//    which sets the property and, when its text changed, has the property
//    emit senderValueChanged with the widget's object name.
// 2. The property's typed setValue (properties/vxpropertyimpl.h) emits
//    valueChanged; its set (properties/vxproperties.cpp) re-emits both as
//    propertyValueChanged and senderPropertyValueChanged with its name.
// 3. The configuration subclass (for the policy: policy_model/vxconfiguration.cpp)
//    marks itself modified and turns the sender's change into a description
//    on configurationChanged with id 0.
// 4. The undo stack (undo/vxundostack.cpp) hears configurationChanged and
//    modifiedChanged. While the process-wide VxUndoChangeCollector::active()
//    is open, the change is folded into it (undo/vxundochangecollector.cpp);
//    otherwise the stack serializes the document through the file manager
//    (files/vxconfigfilemanagerbase.cpp) and keeps the bytes as one
//    VxUndoCommand (undo/vxundocommand.cpp). Collectors reach the history
//    through the process-wide IVxUndoChangeSink::activeSink(), which is
//    VxUndoStack::activeStack(): the stack constructed last.
// Undo and redo run the other way: the stack hands the bytes of its new
// index to its IVxUndoHost (the main window), which has the file manager
// restoreFromBytes them; the manager announces the undo execution and the
// load here, and configLoaded makes every set refresh its bound widgets.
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

    // For the file manager, which loads, saves and restores this document:
    // emit configurationChanged, configLoading, undoExecutionStart and
    // undoExecutionEnd.
    void announceChange(const QString& description, int id);
    void announceLoading();
    void announceUndoExecutionStart();
    void announceUndoExecutionEnd();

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
