#pragma once
// "批量导入商品": products come from one of the websites (a backend import task, followed live) or from one
// CSV file dropped onto the dialog, which is uploaded at once.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class KeyedRows;
class EmptyPlaceholder;
class FramedBox;
class QStackedWidget;
class QTimer;
class TextView;

class ProductImportDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit ProductImportDialog(QWidget* parent = nullptr);

    QCoro::Task<> start();
    QCoro::Task<bool> loadProductImportLogs();
    QCoro::Task<> addProductImportTask(Json site);
    QCoro::Task<> stopProductImport(Json site);
    QCoro::Task<> importProductCsv(QStringList paths);
    void chooseSource(const QString& type);

    QString chosenSource() const { return source_; }
    const Json& sites() const { return sites_; }
    const Json& importLogs() const { return logs_; }
    QList<QWidget*> siteCards() const;
    QTimer* refreshTimer() const { return timer_; }
    bool dropHover() const { return hover_; }
    void setDropHover(bool hover);

private:
    void render();
    QCoro::Task<> tick();

    QString source_ = QStringLiteral("web");
    Json sites_ = Json::array();
    Json logs_ = Json::object();
    bool hover_ = false;
    bool polling_ = false;   // a log request is out: the next tick waits for it
    QString lastFailure_;    // shown once until a success comes in between
    QTimer* timer_ = nullptr;
    FramedBox* webBox_ = nullptr;
    FramedBox* csvBox_ = nullptr;
    QStackedWidget* pane_ = nullptr;
    EmptyPlaceholder* noSites_ = nullptr;
    QWidget* siteList_ = nullptr;
    KeyedRows* cards_ = nullptr;
    TextView* dropText_ = nullptr;
};

QCoro::Task<std::optional<Json>> showProductImportDialog(QWidget* owner);
