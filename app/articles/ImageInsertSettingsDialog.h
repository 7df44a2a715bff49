#pragma once
// "图库配图": where the pictures of an article come from (local albums, or an image-generation account as the
// single negative id in "album_ids"), their alignment and placement. Remembered in "article_insert_img" and
// "image_select_gpt" ({"id", "name"} only).
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormCheckbox;
class FormDropdown;
class FormNumberField;
class QPushButton;
class TextView;
class TileGrid;

class ImageInsertSettingsDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        Json settings;                  // {"album_ids", "every", "replace", "align"}
        Json albums = Json::array();
        bool byInterval = true;         // placement every so many characters
        bool byHeading = true;          // one picture per h2 section
        Json sources = Json::array();   // the local library, then the image accounts with "title"
        Json chosen;                    // the chosen source
    };

    explicit ImageInsertSettingsDialog(QWidget* parent = nullptr);
    const State& state() const { return state_; }
    FormDropdown* sourceDropdown() const { return source_; }
    QList<QWidget*> albumTiles() const;
    FormCheckbox* alignBox(const QString& align) const;
    FormCheckbox* headingBox() const { return heading_; }
    FormCheckbox* intervalBox() const { return interval_; }
    FormNumberField* everyField() const { return every_; }
    QPushButton* submitButton() const { return submit_; }

    // The stored settings made safe to read: a list of integer ids, a whole "every" not below 0, a known align.
    static Json normalised(const Json& stored);

    QCoro::Task<> chooseSource(QString value);
    void toggleAlbum(std::int64_t id, std::optional<bool> ticked = std::nullopt);

private:
    QCoro::Task<> load();
    void applyAccounts(const Json& reply);
    void render();
    void submit();
    void setAlign(const QString& align, bool ticked);

    State state_;
    Form* form_ = nullptr;
    FormDropdown* source_ = nullptr;
    TileGrid* tiles_ = nullptr;
    QWidget* albumArea_ = nullptr;
    TextView* noAlbums_ = nullptr;
    QList<FormCheckbox*> alignBoxes_;
    FormCheckbox* heading_ = nullptr;
    FormCheckbox* interval_ = nullptr;
    TextView* intervalLabel_ = nullptr;
    FormNumberField* every_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The settings map after "插入", or nothing when closed.
QCoro::Task<std::optional<Json>> showImageInsertSettingsDialog(QWidget* owner);
