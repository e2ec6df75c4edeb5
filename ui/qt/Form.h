// The main window in Qt, built from the form description.
#pragma once

#include "engine/Analyser.h"
#include "engine/Services.h"
#include "ui/FormDescription.h"
#include "ui/MainSteps.h"

#include <QMainWindow>

#include <array>
#include <memory>

namespace harlequay {

class TMainForm : public QMainWindow, private MainView {
    Q_OBJECT

public:
    // Builds the window and offers the catalogue, which may ask for the
    // installation folder first. Errors raised meanwhile pass out.
    TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors);
    ~TMainForm() override;

    void SavegameListChange();
    void FileSelButtonClick();
    void FixButtonClick();
    void ExitButtonClick();

    // The widget made for a component of the form description.
    QWidget* Component(form::ComponentId id) const { return components_[form::IndexOf(id)]; }

    // The factor by which the form was widened for a face wider than the
    // one it was designed for; 1 when none was needed.
    double HorizontalScale() const { return scale_; }

private:
    void ShowSavegames(const std::vector<std::string>& names) override;
    void ClearSavegameSelection() override;
    void ShowSelFile(const std::string& path) override;
    void ShowBadTilesCount(const std::string& count) override;
    void EnableFixButton(bool enabled) override;

    template <typename Widget> Widget* As(form::ComponentId id) const;
    double FitScale() const;

    // Runs a component's handler; whatever it throws is shown, and the
    // window goes on.
    void Dispatch(form::Handler handler);

    ErrorDisplay& errors_;
    std::array<QWidget*, form::Components.size()> components_{};
    double scale_ = 1.0;
    std::unique_ptr<Analyser> FAnalyser;
    std::unique_ptr<MainSteps> steps_;
};

} // namespace harlequay
