// A modal dialog built from a dialog template: its controls by ID, data
// exchange, the keyboard rules of dialogs (Enter presses the default button,
// Escape cancels), the close box, the system menu and a modal run that goes
// on while the dialog is hidden, until EndDialog.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/platform/DialogTemplate.h"
#include "ui/platform/DialogUnits.h"

class DataExchange;
class QEventLoop;
class SystemMenu;

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    // The template is the program's resource templateId. Without a parent,
    // the dialog belongs to whatever window is active when it runs.
    explicit TemplateDialog(int templateId, QWidget* parent = nullptr);
    ~TemplateDialog() override;

    // Initialises and shows the dialog and returns the result given to
    // EndDialog; -1 when the template does not exist.
    int DoModal();
    // Hides the dialog and ends its modal run with result.
    void EndDialog(int result);
    // What destroying the window does to a modal dialog: it disappears and
    // its run ends, with the result -1.
    void DestroyWindow();
    // Runs DoDataExchange; false when a save exchange failed.
    bool UpdateData(bool saveAndValidate = true);

    // The control of that ID, or null.
    QWidget* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const
    {
        return qobject_cast<T*>(Control(id));
    }

    // Null for a dialog without the system-menu style.
    SystemMenu* GetSystemMenu() const { return systemMenu_.get(); }
    DialogBaseUnits BaseUnits() const { return units_; }

    // Handlers. The defaults: OnInitDialog loads the members into the
    // controls and asks for the focus on the first tab stop; OnOK saves and
    // ends with IDOK; OnCancel ends with IDCANCEL; OnClose acts as the Cancel
    // command; OnSysCommand carries out the window commands; OnPaint paints
    // nothing beyond the background.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnClose();
    virtual void OnSysCommand(unsigned commandId, long param);
    virtual void OnPaint();

    // Qt's way of ending a dialog ends the modal run like EndDialog.
    void done(int result) override;

protected:
    // Message map: what a click on the button or check box id does. Unmapped,
    // IDOK goes to OnOK and IDCANCEL to OnCancel.
    void OnClicked(int id, std::function<void()> handler);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls(const DialogTemplate& dialogTemplate);
    QWidget* CreateControl(const ControlTemplate& control);
    void Command(int id);
    void PressDefaultButton();
    void FocusFirstTabStop();
    void PlaceForShowing();

    const DialogTemplate* template_;
    DialogBaseUnits units_;
    std::vector<QWidget*> controls_;
    std::map<int, QWidget*> controlsById_;
    std::map<int, std::function<void()>> clickHandlers_;
    std::unique_ptr<SystemMenu> systemMenu_;
    QEventLoop* modalLoop_ = nullptr;
    bool ended_ = false;
};
