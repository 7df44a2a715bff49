#pragma once
// "批量导入文章": articles from dropped text files and folders (all given the same categories), or from one
// dropped spreadsheet whose columns the user marks as article fields. The backend reads the files; the dialog
// hands over local paths, or uploads the spreadsheet and hands over its name with the marks.
#include "ui/DialogFrame.h"

#include <QList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

class ArticleCategoryChips;
class FormDropdown;
class FramedBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TextView;
class ImportDropArea;

class ArticleImportDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        Json categories = Json{{"cate_keys", Json::array()}, {"cate_list", Json::array()}};
        QString source = QStringLiteral("txt");
        QStringList textPaths;
        Json head = Json::object();  // "head" (column titles) and "example" (one sample per column)
        QString uploadedFile;        // the backend's name of the uploaded spreadsheet
        QList<int> marks;            // one mark option id per column, -1 for none
    };

    explicit ArticleImportDialog(QWidget* parent = nullptr);
    const State& state() const { return state_; }

    // The mark options: {"id", "name"}, -1 first.
    static const Json& markOptions();
    // The marks a sheet's column titles start with: an option whose text holds a non-empty title marks it (the
    // last such option), and each option marks at most one column (the first).
    static QList<int> defaultMarks(const Json& head);

    void selectImportSource(const QString& type);
    // Drops, as the drop areas hand them over; links that are not local files are ignored.
    void addDroppedTxtPaths(const QList<QUrl>& urls);
    QCoro::Task<> loadDroppedSpreadsheet(QList<QUrl> urls);
    QCoro::Task<> downloadArticleExcelDemo();
    QCoro::Task<> importArticlesFromExcel();
    QCoro::Task<> addImportCategory();
    void removeImportCategory(const QString& key);
    QCoro::Task<> importArticlesFromTxt();
    // The column's check: an error text, or nothing after taking the value.
    std::optional<QString> validateColumnMark(int column, int value);

    QList<FramedBox*> sourceBoxes() const { return sourceBoxes_; }
    ImportDropArea* txtDropArea() const { return txtDrop_; }
    ImportDropArea* excelDropArea() const { return excelDrop_; }
    QWidget* currentView() const;
    QList<FormDropdown*> columnDropdowns() const { return columnDropdowns_; }
    ArticleCategoryChips* categoryChips() const { return chips_; }

private:
    void render();
    void buildColumns();

    State state_;
    QList<FramedBox*> sourceBoxes_;
    QStackedWidget* stack_ = nullptr;
    ImportDropArea* txtDrop_ = nullptr;
    ImportDropArea* excelDrop_ = nullptr;
    QWidget* txtView_ = nullptr;
    TextView* txtHeading_ = nullptr;
    ArticleCategoryChips* chips_ = nullptr;
    QWidget* excelDropView_ = nullptr;
    QWidget* columnsView_ = nullptr;
    TextView* columnsHeading_ = nullptr;
    QVBoxLayout* columnsList_ = nullptr;
    QList<FormDropdown*> columnDropdowns_;
};

// A drop area: the icon and its text, accent-coloured while files are dragged over it.
class ImportDropArea : public QWidget {
    Q_OBJECT
public:
    ImportDropArea(const QString& text, std::function<void(const QList<QUrl>&)> onDrop, QWidget* parent = nullptr);
    bool isDragOver() const { return dragOver_; }
    QString text() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDragOver(bool over);
    std::function<void(const QList<QUrl>&)> onDrop_;
    TextView* text_ = nullptr;
    QWidget* icon_ = nullptr;
    bool dragOver_ = false;
};

// True after a successful import, false when the dialog closed otherwise.
QCoro::Task<bool> showArticleImportDialog(QWidget* owner);
