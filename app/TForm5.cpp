/*
 * A modal dialog edits a Portfolio's contact details and whether its CV and picture files are
 * used, and lets the user choose those files. ShowDetails copies the portfolio into the controls
 * through LoadDetails, keeps it in portfolio_, and runs the dialog modally. A file chooser only
 * records a pending choice in cvFile_/cvPicked_ or pictureFile_/picturePicked_. ApplyDetails is
 * the only step that writes into the portfolio, and it needs LoadDetails to have run first.
 * Button1 applies and closes with mrOk, Button3 applies and saves the details as defaults while
 * the dialog stays open, and Button2 rejects.
 */
#include "app/TForm5.h"

#include "app/FormBackground.h"
#include "app/EditText.h"
#include "app/TOpenPictureDialog.h"
#include "model/Portfolio.h"
#include "output/FileDialog.h"
#include "output/MessageBox.h"
#include "output/ModalResult.h"
#include "platform/rtl/RegularFile.h"
#include "ui_TForm5.h"

#include <QSignalBlocker>
#include <QStyle>

namespace {

// Button1Click compares the typed name with this; when they match, the details are not saved as
// defaults.
const char* const kNameAsShipped = "Jane Doe";

// This vets a picked file before anything is applied, and decides whether a chooser opens on the
// previous file.
bool CanRead(const std::string& path)
{
    return CanReadRegularFile(path);
}

} // namespace

TForm5::TForm5(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TForm5>())
{
    ui_->setupUi(this);
    // The title bar carries no system buttons, so the dialog is left through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    UseFormBackground(this);
    setAutoFillBackground(true);
    for (QToolButton* button : {ui_->ToolButton1, ui_->ToolButton2})
        button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    setStyleSheet("QToolButton:hover { background: #FFD9AA; }");

    connect(ui_->CheckBox1, &QCheckBox::toggled, this, &TForm5::CheckBox1Click);
    connect(ui_->CheckBox3, &QCheckBox::toggled, this, &TForm5::CheckBox3Click);
    connect(ui_->ToolButton1, &QToolButton::clicked, this, &TForm5::ToolButton1Click);
    connect(ui_->ToolButton2, &QToolButton::clicked, this, &TForm5::ToolButton2Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm5::Button3Click);
}

TForm5::~TForm5() = default;

int TForm5::ShowDetails(Portfolio* portfolio)
{
    if (!portfolio)
        return mrCancel;
    LoadDetails(portfolio);
    ui_->Edit1->setFocus();
    return ShowModal(*this);
}

void TForm5::LoadDetails(Portfolio* portfolio)
{
    portfolio_ = portfolio;
    {
        // The blockers keep the toggle handlers quiet while loading; the chooser enable states are
        // set explicitly below, because toggled fires only when the state actually changes.
        const QSignalBlocker c1(ui_->CheckBox1), c3(ui_->CheckBox3);
        ui_->Edit1->setText(ToEditText(portfolio->GetName(true)));
        ui_->Edit2->setText(ToEditText(portfolio->GetPhone(true)));
        ui_->Edit3->setText(ToEditText(portfolio->GetEmail(true)));
        ui_->Edit4->setText(ToEditText(portfolio->GetWebsiteAddress(true)));
        ui_->Memo1->setPlainText(ToEditText(portfolio->GetAddress(true)));

        ui_->CheckBox1->setChecked(portfolio->GetUseCVFile());
        cvFile_ = portfolio->GetCVFile();
        // Clearing the flag drops any file chosen in an earlier, cancelled showing, so only files
        // chosen in this showing get attached.
        cvPicked_ = false;
        ui_->ToolButton1->setText(AttachCaption(cvFile_));
        ui_->ToolButton1->setEnabled(ui_->CheckBox1->isChecked());

        ui_->CheckBox3->setChecked(portfolio->GetUsePictureFile());
        pictureFile_ = portfolio->GetPictureFile();
        picturePicked_ = false;
        ui_->ToolButton2->setText(AttachCaption(pictureFile_));
        ui_->ToolButton2->setEnabled(ui_->CheckBox3->isChecked());
    }
}

bool TForm5::ApplyDetails()
{
    if (!portfolio_)
        return false;
    // Returning false keeps Button1 and Button3 from going on, so the dialog stays open.
    const auto refuse = [this](const std::string& path) {
        MessageBoxA(this, "The file could not be read:\n" + path, "Oooops!", MB_OK | MB_ICONERROR);
        return false;
    };
    // Both files are checked before anything changes, so a refused file
    // leaves the portfolio as it was and the dialog open to pick another.
    if (picturePicked_ && !CanRead(pictureFile_))
        return refuse(pictureFile_);
    if (cvPicked_ && !CanRead(cvFile_))
        return refuse(cvFile_);
    // The text fields are written before any attachment, so if an attach below fails, these writes
    // have already been made.
    portfolio_->SetName(ui_->Edit1->text().toStdString());
    portfolio_->SetPhone(ui_->Edit2->text().toStdString());
    portfolio_->SetEmail(ui_->Edit3->text().toStdString());
    portfolio_->SetWebsiteAddress(ui_->Edit4->text().toStdString());
    portfolio_->SetAddress(ui_->Memo1->toPlainText().toStdString());
    portfolio_->SetUsePictureFile(ui_->CheckBox3->isChecked());
    if (picturePicked_) {
        if (!portfolio_->AttachPictureFile(pictureFile_))
            return refuse(pictureFile_);
        // The flag is cleared after a successful attach, so a later apply (Button3, then Button1)
        // does not attach the same file again.
        picturePicked_ = false;
    }
    portfolio_->SetUseCVFile(ui_->CheckBox1->isChecked());
    if (cvPicked_) {
        if (!portfolio_->AttachCVFile(cvFile_))
            return refuse(cvFile_);
        cvPicked_ = false;
    }
    return true;
}

void TForm5::CheckBox1Click()
{
    ui_->ToolButton1->setEnabled(ui_->CheckBox1->isChecked());
}

void TForm5::CheckBox3Click()
{
    ui_->ToolButton2->setEnabled(ui_->CheckBox3->isChecked());
}

void TForm5::ToolButton1Click()
{
    TOpenDialog dialog;
    dialog.Title = "Please select a CV file...";
    dialog.Filter = "Document Files (*.doc, *.docx, *.pdf, *.wps)|*.doc;*.docx;*.pdf;*.wps";
    // The chooser starts at the previous file only while that file can still be read.
    if (CanRead(cvFile_))
        dialog.FileName = cvFile_;
    if (!dialog.Execute(this))
        return;
    cvFile_ = dialog.FileName;
    // The choice stays pending; the portfolio receives it only in ApplyDetails.
    cvPicked_ = true;
    ui_->ToolButton1->setText(AttachCaption(cvFile_));
}

void TForm5::ToolButton2Click()
{
    TOpenPictureDialog dialog;
    dialog.Title = "Please select a picture...";
    dialog.Filter = "Picture Files (*.jpg, *.jpeg, *.bmp)|*.jpg;*.jpeg;*.bmp";
    if (CanRead(pictureFile_))
        dialog.FileName = pictureFile_;
    if (!dialog.Execute(this))
        return;
    pictureFile_ = dialog.FileName;
    picturePicked_ = true;
    ui_->ToolButton2->setText(AttachCaption(pictureFile_));
}

void TForm5::Button1Click()
{
    // An empty name is refused before anything is applied; a name made only of spaces is not empty
    // and passes.
    if (ui_->Edit1->text().isEmpty()) {
        MessageBoxA(this, "Please enter your name.", "Oooops!", MB_OK | MB_ICONERROR);
        return;
    }
    if (!ApplyDetails())
        return;
    // The first details typed become the defaults by themselves; the name
    // the program ships with is no one's details.
    if (portfolio_ && !Portfolio::HasSavedDetails() && ui_->Edit1->text() != kNameAsShipped)
        portfolio_->SaveDetails();
    // This ends the modal run, and ShowDetails returns mrOk.
    done(mrOk);
}

void TForm5::Button3Click()
{
    if (!portfolio_ || !ApplyDetails())
        return;
    std::string error;
    // SaveDetails fills error only when it fails; the message shows its text.
    if (!portfolio_->SaveDetails(&error))
        MessageBoxA(this, "Your details could not be saved as the default details:\n" + error, "Oooops!",
                    MB_OK | MB_ICONERROR);
}
