#include "output/FileDialog.h"

#include "output/DialogFilter.h"
#include "output/FileIconsByName.h"
#include "output/Form1.h"
#include "output/MessageBox.h"

#include <QAbstractFileIconProvider>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <algorithm>

namespace {

// The longest text of each kind a detail column can show, in the system
// locale the file list formats with.
QStringList SizeTexts()
{
    // The longest a size gets in each unit: just under the next one.
    QStringList texts;
    const QLocale locale = QLocale::system();
    for (const qint64 bytes : {qint64(1023), (qint64(1) << 20) - 1, (qint64(1) << 30) - 1, (qint64(1) << 40) - 1})
        texts << locale.formattedDataSize(bytes);
    return texts;
}

QStringList DateTexts()
{
    // Every month and weekday, at a morning and an evening time: names and
    // day periods differ in width from one to the next.
    QStringList texts;
    const QLocale locale = QLocale::system();
    const int year = QDate::currentDate().year();
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            for (const int hour : {10, 22})
                texts << locale.toString(QDateTime(QDate(year, month, day), QTime(hour, 58, 58)), QLocale::ShortFormat);
    return texts;
}

// The type names the list gives the files the filters show, and folders.
// Each filter ends with its patterns in parentheses (FilterToNameFilters);
// a pattern other than "*.ext" can match anything, and its files are left
// to the column's own width.
QStringList TypeTexts(const QFileDialog& dialog)
{
    QStringList texts;
    if (const QAbstractFileIconProvider* icons = dialog.iconProvider())
        texts << icons->type(QFileInfo(QDir::homePath()));
    const QMimeDatabase mimes;
    for (const QString& filter : dialog.nameFilters()) {
        const QString patterns = filter.mid(filter.lastIndexOf(u'(') + 1).chopped(1);
        for (const QString& pattern : patterns.split(u' ', Qt::SkipEmptyParts))
            if (pattern.startsWith(u"*.") && pattern.indexOf(u'*', 1) < 0 && !pattern.contains(u'?'))
                texts << mimes.mimeTypeForFile(u'x' + pattern.mid(1), QMimeDatabase::MatchExtension).comment();
    }
    return texts;
}

// Widens a detail column, never narrows it, to its widest text and header.
void FitSection(QTreeView& tree, int section, const QStringList& texts)
{
    const QFontMetrics metrics(tree.font());
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // A cell's text stands inside the focus frame's margin on either side.
    const int margin = 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1);
    QHeaderView* header = tree.header();
    header->resizeSection(section,
                          std::max({header->sectionSize(section), widest + margin + 4, header->sectionSizeHint(section)}));
}

// Widens the dialog as it first shows, within the screen, until its file
// list shows every detail column whole; the list's size is known only once
// the dialog is laid out for showing.
class RoomForDetailColumns : public QObject {
public:
    RoomForDetailColumns(QFileDialog& dialog, QTreeView& tree, QStackedWidget& views)
        : QObject(&dialog), dialog_(dialog), tree_(tree), views_(views)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the dialog's own handler, which centres it at its size.
        if (watched == &dialog_ && event->type() == QEvent::Show) {
            dialog_.removeEventFilter(this);
            const int needed = tree_.header()->length() + 2 * tree_.frameWidth() +
                               tree_.verticalScrollBar()->sizeHint().width();
            const int missing = needed - views_.contentsRect().width();
            const int widest = dialog_.screen()->availableGeometry().width();
            if (missing > 0)
                dialog_.resize(std::max(dialog_.width(), std::min(dialog_.width() + missing, widest)), dialog_.height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFileDialog& dialog_;
    QTreeView& tree_;
    QStackedWidget& views_;
};

// The widget dialog sizes its detail columns from the dialog's font for
// short English texts with no room for the cell margins, so a size such as
// "99.74 KiB", a type such as "JPEG image" and most dates show cut short,
// and its type box takes the width the layout leaves, cutting a long
// filter. Here each column takes its widest text, and the dialog the room
// to show them. The desktop's own dialog has neither widget and is left as
// it is.
void FitDetailColumnsAndTypeBox(QFileDialog& dialog)
{
    if (auto* types = dialog.findChild<QComboBox*>("fileTypeCombo")) {
        // A width of its own: the box's cached minimum would not follow a
        // change of its adjust policy.
        int widest = 0;
        for (int i = 0; i < types->count(); ++i)
            widest = std::max(widest, types->fontMetrics().horizontalAdvance(types->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(types);
        option.frame = types->hasFrame();
        const QSize text(widest, types->fontMetrics().height());
        types->setMinimumWidth(types->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, types).width());
    }
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    if (!tree)
        return;
    FitSection(*tree, 1, SizeTexts());
    FitSection(*tree, 2, TypeTexts(dialog));
    FitSection(*tree, 3, DateTexts());
    if (auto* views = dialog.findChild<QStackedWidget*>("stackedWidget"))
        new RoomForDetailColumns(dialog, *tree, *views);
}

// The widget dialog reads a typed name holding '"' as a list of quoted
// names ("a" "b"), so a file whose own name holds one could be clicked but
// not typed or pasted. A typed text that names an existing file as it
// stands selects that file, and the selection is what the dialog returns.
void AcceptQuotedNames(QFileDialog& dialog)
{
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* list = dialog.findChild<QListView*>("listView");
    auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    if (!edit || !files)
        return;
    // Connected after the dialog's own handler, which has just dropped the
    // selection for the names it split the text into.
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&dialog, list, files](const QString& text) {
        if (!text.contains(u'"'))
            return;
        const QFileInfo typed(dialog.directory(), text);
        if (!typed.isFile())
            return;
        QModelIndex index = files->index(typed.absoluteFilePath());
        // The list may show the files through a proxy (thumbnails).
        if (const QAbstractProxyModel* proxy = dialog.proxyModel())
            index = proxy->mapFromSource(index);
        if (index.isValid())
            list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

// The widget dialog splits a typed name holding '"' into the quoted parts
// and returns the first of them, in its current folder: Save As of
// `Ihr "Name" 2026` wrote Name.pfo there. Such a name is taken whole, as
// typed, with the checks the dialog makes of any other name.
class TypedNameDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The file chosen: the typed name when it was taken whole.
    QString ChosenFile() const { return typed_.isEmpty() ? selectedFiles().value(0) : typed_; }

    void accept() override
    {
        typed_.clear();
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString text = edit && edit->isVisible() ? edit->text() : QString();
        if (!text.contains(u'"')) {
            QFileDialog::accept();
            return;
        }
        QString path = QFileInfo(directory(), text).absoluteFilePath();
        const QFileInfo info(path);
        if (info.isDir()) {
            setDirectory(path);
            edit->clear();
            return;
        }
        // A name without an extension gets the default one, as any other.
        if (!defaultSuffix().isEmpty() && !info.fileName().contains(u'.'))
            path += u'.' + defaultSuffix();
        const QFileInfo chosen(path);
        const std::string shown = chosen.fileName().toStdString();
        if (acceptMode() == AcceptOpen && !chosen.isFile()) {
            MessageBoxA(this, shown + "\nFile not found.\nPlease verify the correct file name was given.",
                        windowTitle().toStdString(), MB_OK | MB_ICONWARNING);
            return;
        }
        if (acceptMode() == AcceptSave && chosen.exists() && !testOption(DontConfirmOverwrite) &&
            MessageBoxA(this, shown + " already exists.\nDo you want to replace it?", windowTitle().toStdString(),
                        MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        typed_ = path;
        emit fileSelected(path);
        emit filesSelected({path});
        QDialog::accept();
    }

private:
    QString typed_;
};

} // namespace

std::unique_ptr<QFileDialog> TFileDialog::MakeDialog(QWidget* owner)
{
    auto dialog = std::make_unique<TypedNameDialog>(owner ? owner : Form1Window(), QString::fromStdString(Title));
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(FileIconsByName::Shared());
    dialog->setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save_ ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save_ && !OverwritePrompt)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = FilterToNameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size())
            dialog->selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!DefaultExt.empty())
        dialog->setDefaultSuffix(QString::fromStdString(DefaultExt));
    // Without a folder of its own the dialog would open in the process's
    // working folder, which means nothing to the user.
    if (!InitialDir.empty() && QDir(QString::fromStdString(InitialDir)).exists())
        dialog->setDirectory(QString::fromStdString(InitialDir));
    else
        dialog->setDirectory(QDir::homePath());
    if (!FileName.empty())
        dialog->selectFile(QString::fromStdString(FileName));

    FitDetailColumnsAndTypeBox(*dialog);
    AcceptQuotedNames(*dialog);
    PrepareDialog(*dialog);
    return dialog;
}

bool TFileDialog::Execute(QWidget* owner)
{
    const std::unique_ptr<QFileDialog> dialog = MakeDialog(owner);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    const QString chosen = static_cast<const TypedNameDialog&>(*dialog).ChosenFile();
    if (chosen.isEmpty())
        return false;
    FileName = chosen.toStdString();
    const qsizetype index = FilterToNameFilters(Filter).indexOf(dialog->selectedNameFilter());
    if (index >= 0)
        FilterIndex = static_cast<int>(index) + 1;
    return true;
}
