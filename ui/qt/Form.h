// The main window in Qt, built from the form description.
#pragma once

#include "engine/Analyser.h"
#include "engine/Services.h"
#include "ui/FormDescription.h"
#include "ui/MainSteps.h"

#include <QLabel>
#include <QMainWindow>

#include <array>
#include <memory>

namespace harlequay {

class BoxOwner;

// A static text of the form. A path too long for the box loses its middle
// as the system's own path ellipsis does, keeping the file's name whole.
class StaticText : public QLabel {
    Q_OBJECT

public:
    StaticText(form::LongText longText, QWidget* parent);
    // The width that the layout gives the box, which one that widens keeps
    // while its text fits.
    void SetDesignedWidth(int width);
    // Shows `text`: a box that widens grows as far as the text needs, and
    // a path that may lose its middle is whole in the tooltip and in the
    // accessible description.
    void SetText(const QString& text);
    // What the box shows of its text.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;

    form::LongText long_;
    int designedWidth_ = 0;
};

class TMainForm : public QMainWindow, private MainView {
    Q_OBJECT

public:
    // Builds the window and offers the catalogue, which may ask for the
    // installation folder first. Errors raised meanwhile pass out. Names
    // itself to `owner`, so that the boxes shown from then on belong to it.
    TMainForm(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
              BoxOwner* owner = nullptr);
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
    // Where the window opens: the design's place, or as near it as the
    // screen that holds it lets the whole window be.
    QPoint PlaceOnScreen(QSize outer) const;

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
