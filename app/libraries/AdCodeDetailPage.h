#pragma once
// "/code/web_detail": one ad code: its type, the inputs that make the script of the three ad types (images
// dropped and uploaded, texts, links), the file path of a file replacement, the script itself; save (with the
// sync of the sites that carry it), delete, and those sites.
#include "libraries/AdCodeTemplates.h"
#include "shell/Page.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <cstdint>
#include <qcoro/qcorotask.h>

class DialogSheet;
class FormCheckbox;
class FormTextField;
class PlacedSitesPane;
class QWidget;

// One ad image: a grey drop box with its hint while there is no address, else the image; local files only.
class AdImageZone : public QWidget {
    Q_OBJECT
public:
    explicit AdImageZone(QWidget* parent = nullptr);
    void present(const QString& hint, const QString& address, bool hover);
    QString address() const { return address_; }
    QString hint() const { return hint_; }
    bool isHover() const { return hover_; }
    std::function<void(bool)> onHover;
    std::function<void(QStringList)> onDrop;

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QString hint_;
    QString address_;
    QPixmap picture_;
    bool hover_ = false;
};

class AdCodeDetailPage : public Page {
    Q_OBJECT
public:
    explicit AdCodeDetailPage(std::int64_t codeId, QWidget* parent = nullptr);
    std::int64_t codeId() const { return state_.codeId; }
    QString title() const override;

    void generateAdScript();
    QCoro::Task<> uploadAdImage(int index, QStringList files);
    QCoro::Task<> saveAdCode();
    QCoro::Task<> confirmDeleteAdCode();
    void chooseType(const QString& base, bool ticked);

    const Json& record() const { return state_.record; }
    PlacedSitesPane* sitePane() const { return sites_; }
    FormCheckbox* typeBox(const QString& base) const;
    FormTextField* textField(int i) const { return text_[i]; }
    FormTextField* linkField(int i) const { return link_[i]; }
    FormTextField* fileField() const { return file_; }
    FormTextField* codeField() const { return code_; }
    AdImageZone* imageZone(int i) const { return zones_[i]; }

    // Tests fix the draws of the element ids.
    void setRandomSource(adcode::RandomSource random) { random_ = std::move(random); }

    static const QStringList& typeNames();

private:
    struct State {
        std::int64_t codeId = 0;
        Json record;
        bool hover[2] = {false, false};
    };
    QCoro::Task<> open();
    QCoro::Task<> saveAndSync(QPointer<DialogSheet> sheet);
    QCoro::Task<bool> sendSave();
    QCoro::Task<> deleteCode(QPointer<DialogSheet> sheet, bool replaceFile);
    std::optional<QString> checkBeforeSave() const;
    void editInput(const char* key, int index, const QString& text);
    void render() override;

    State state_;
    adcode::RandomSource random_ = adcode::defaultRandom();
    QList<FormCheckbox*> boxes_;
    QWidget* deleteButton_ = nullptr;
    QWidget* deleteGap_ = nullptr;
    QWidget* adRows_ = nullptr;
    QWidget* fileRow_ = nullptr;
    QWidget* secondParts_[3] = {nullptr, nullptr, nullptr};
    AdImageZone* zones_[2] = {nullptr, nullptr};
    FormTextField* text_[2] = {nullptr, nullptr};
    FormTextField* link_[2] = {nullptr, nullptr};
    FormTextField* file_ = nullptr;
    FormTextField* code_ = nullptr;
    PlacedSitesPane* sites_ = nullptr;
};
