/*
 * Adds or edits one key pair on a copy of the caller's record and hands the result back after a
 * save. The mode in state_.keyPairSource, "import" or "make", decides which key rows show and
 * whether the import field must hold a key. Typed text reaches keyPairForm through the validators
 * alone, so saveSshKeyPair() has to validate before it copies the form into the request. Generated
 * keys are written into the form directly and then shown in two read-only fields.
 */
#include "servers/SshKeyPairDialog.h"

#include "core/ProtectedField.h"
#include "core/ServerRpc.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSshKeyPairContentWidth = 430;
constexpr int kSshKeyPairContentHeight = 390;
constexpr int kKeyBoxHeight = 80; // about three lines; a whole PEM key scrolls inside
constexpr int kNoteSize = 11;
constexpr int kSshKeyPairRowGap = 15;
const QMargins kSshKeyPairContentInsets{25, 15, 25, 15}; // lower than other dialogs' content

// Shared by the import field and the two read-only key fields, so all three have the same height
// and scroll alike.
FormTextFieldOptions keyField(const QString& hint, bool readOnly)
{
    FormTextFieldOptions o = dialogField(hint);
    // A boxed field keeps every line of a pasted key; a plain three-line field would cut the key short.
    o.multilineBox = true;
    o.boxHeight = kKeyBoxHeight;
    o.readOnly = readOnly;
    return o;
}

// Selected: indigo with white text; the other: white.
void markChoice(QPushButton* b, bool selected)
{
    b->setProperty("kind", selected ? "filled" : "secondary");
    b->setProperty("fill", selected ? st::indigo.name() : QString());
    b->setProperty("selected", selected);
    // A style sheet does not follow property changes by itself; without this the button would keep
    // its former look.
    repolish(b);
}

// The three texts exist from the start, but there is no "id": a pair gets one from the backend.
Json newKeyPair()
{
    Json r = Json::object();
    r["name"] = "";
    r["private_key"] = "";
    r["public_key"] = "";
    return r;
}

} // namespace

SshKeyPairDialog::SshKeyPairDialog(const Json& values, QWidget* parent)
    : SimpleDialog(values.is_object() ? QStringLiteral("编辑密钥对") : QStringLiteral("添加密钥对"), parent)
    , isNew_(!values.is_object())
{
    setObjectName(QStringLiteral("sshKeyPairDialog"));
    // A copy: what is typed reaches the caller's list only through a successful save.
    state_.keyPairForm = isNew_ ? newKeyPair() : values;
    // Editing starts in "make" mode and stays there, as it has no choice buttons. The stored keys
    // are then shown read-only, and just the name can be changed.
    state_.keyPairSource = isNew_ ? QStringLiteral("import") : QStringLiteral("make");

    form_ = new Form(this);
    QPointer<SshKeyPairDialog> self(this);

    FormTextFieldOptions name = dialogField(QStringLiteral("备注个名称方便区分"));
    name.initialText = qtextOf(state_.keyPairForm, "name");
    name.padding = st::fieldPadding;
    // The validator also stores the text: an accepted name goes into keyPairForm here and nowhere
    // else.
    name.validator = [self](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入密钥对名称");
        if (self)
            self->state_.keyPairForm["name"] = json::s(t);
        return std::nullopt;
    };
    nameField_ = form_->add(new FormTextField(name));
    nameField_->setObjectName(QStringLiteral("nameField"));

    FormTextFieldOptions imported = keyField(QStringLiteral("请输入和服务器配对的RSA私钥"), false);
    // In "make" mode the hidden field must neither block the save by being empty nor overwrite the
    // generated key with text left in it.
    imported.validator = [self](const QString& t) -> std::optional<QString> {
        // Only the import mode takes its key from this field.
        if (!self || self->state_.keyPairSource != QLatin1String("import"))
            return std::nullopt;
        if (t.isEmpty())
            return QStringLiteral("请输入RSA私钥");
        self->state_.keyPairForm["private_key"] = json::s(t);
        return std::nullopt;
    };
    importKeyField_ = form_->add(new FormTextField(imported));
    importKeyField_->setObjectName(QStringLiteral("importKeyField"));

    FormTextFieldOptions priv = keyField(QStringLiteral("暂无SSH私钥"), true);
    priv.onTap = [self] {
        if (self)
            self->copyPrivateKey();
    };
    // The read-only fields stay outside form_: their text is set by code, so there is nothing to
    // validate. A tap on one copies its key.
    privateKeyField_ = new FormTextField(priv);
    privateKeyField_->setObjectName(QStringLiteral("privateKeyField"));

    FormTextFieldOptions pub = keyField(QStringLiteral("没有导入RSA公钥"), true);
    pub.onTap = [self] {
        if (self)
            self->copyPublicKey();
    };
    publicKeyField_ = new FormTextField(pub);
    publicKeyField_->setObjectName(QStringLiteral("publicKeyField"));

    auto* body = new QWidget;
    // The size is fixed, so the dialog does not jump when the rows of one mode replace those of
    // the other.
    body->setFixedSize(kSshKeyPairContentWidth, kSshKeyPairContentHeight);
    QVBoxLayout* col = lay::column(body, kSshKeyPairRowGap);
    col->addWidget(formRow(QStringLiteral("名称"), nameField_));

    // Both buttons are made together or not at all, so render() needs to test only one of them.
    if (isNew_) {
        auto* choices = new QFrame;
        choices->setObjectName(QStringLiteral("sourceChoices"));
        QHBoxLayout* cl = lay::row(choices);
        importChoice_ = buildSecondaryButton(QStringLiteral("导入密钥对"), [self] {
            if (self)
                self->chooseImportKeyPair();
        });
        importChoice_->setObjectName(QStringLiteral("importChoice"));
        // This choice sends a request at once, and each further tap asks for another pair that
        // replaces the one shown.
        makeChoice_ = buildSecondaryButton(QStringLiteral("生成密钥对"), [self] {
            if (self)
                launch(self->generateSshKeyPair());
        });
        makeChoice_->setObjectName(QStringLiteral("makeChoice"));
        cl->addWidget(importChoice_);
        cl->addWidget(makeChoice_);
        cl->addStretch(1);
        col->addWidget(formRow(QStringLiteral("添加方式"), choices));
    }

    importRows_ = formRow(QStringLiteral("RSA私钥"), importKeyField_);
    col->addWidget(importRows_);

    makeRows_ = new QWidget;
    QVBoxLayout* ml = lay::column(makeRows_, kSshKeyPairRowGap);
    ml->addWidget(formRow(QStringLiteral("RSA私钥"), privateKeyField_));
    ml->addWidget(formRow(QStringLiteral("RSA公钥"), publicKeyField_));
    TextView* note = buildPlainText(QStringLiteral("点击文本框复制RSA公钥到阿里云或腾讯云后台"));
    note->setPixelSize(kNoteSize);
    note->setObjectName(QStringLiteral("copyNote"));
    QHBoxLayout* noteRow = lay::row();
    // Indented by the label width, so the note starts where the fields do.
    noteRow->setContentsMargins(st::formLabelWidth, 0, 0, 0);
    noteRow->addWidget(note);
    ml->addLayout(noteRow);
    col->addWidget(makeRows_);
    // Takes up the height left over when the shorter import row is showing.
    col->addStretch(1);

    col->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self] {
        if (self)
            launch(self->saveSshKeyPair());
    }));

    contentLayout()->setContentsMargins(kSshKeyPairContentInsets);
    contentLayout()->addWidget(body);

    // The fields are filled before the first render(); for a new pair both texts are still empty.
    privateKeyField_->setText(clearPrivateKey());
    publicKeyField_->setText(qtextOf(state_.keyPairForm, "public_key"));
    render();
}

QString SshKeyPairDialog::clearPrivateKey() const
{
    // Only the returned text is decrypted. The form keeps the key as it was received, and that is
    // what a save sends.
    return decryptProtectedText(qtextOf(state_.keyPairForm, "private_key"), true);
}

void SshKeyPairDialog::render()
{
    const bool make = state_.keyPairSource == QLatin1String("make");
    importRows_->setVisible(!make);
    makeRows_->setVisible(make);
    if (importChoice_) {
        markChoice(importChoice_, !make);
        markChoice(makeChoice_, make);
    }
}

void SshKeyPairDialog::chooseImportKeyPair()
{
    // Only the mode changes: a key typed for import is still in its field after a switch to "make"
    // and back.
    state_.keyPairSource = QStringLiteral("import");
    render();
}

QCoro::Task<> SshKeyPairDialog::generateSshKeyPair()
{
    QPointer<SshKeyPairDialog> self(this);
    // The mode changes before the request, but the rows do not follow until the render() after it.
    state_.keyPairSource = QStringLiteral("make");
    QCoro::Task<Json> call = rpcRsaMake();
    QCoro::Task<std::optional<Json>> making =
        requestBehindLoading(this, std::move(call), {.loadingText = QStringLiteral("正在生成密钥对")});
    const std::optional<Json> reply = co_await making;
    // The dialog may have been closed and destroyed while the keys were being made.
    if (!self)
        co_return;
    if (!reply) {
        // The rows follow the mode, so the empty keys show and "提交" refuses them.
        render();
        co_return;
    }
    // Both keys are replaced together, so a private key never stands beside the public key of an
    // earlier generation.
    state_.keyPairForm["private_key"] = textOf(*reply, "private_key");
    state_.keyPairForm["public_key"] = textOf(*reply, "public_key");
    // Every generation refreshes both fields: the public key copied is always the one that will be saved.
    privateKeyField_->setText(clearPrivateKey());
    publicKeyField_->setText(qtextOf(state_.keyPairForm, "public_key"));
    render();
}

void SshKeyPairDialog::copyPrivateKey()
{
    // Takes the field's text, which is the decrypted key; the form may hold the protected one.
    QGuiApplication::clipboard()->setText(privateKeyField_->text());
    showSuccessToast(QStringLiteral("RSA私钥已成功复制到粘贴板"));
}

void SshKeyPairDialog::copyPublicKey()
{
    QGuiApplication::clipboard()->setText(qtextOf(state_.keyPairForm, "public_key"));
    showSuccessToast(QStringLiteral("RSA公钥已成功复制到粘贴板"));
}

QCoro::Task<> SshKeyPairDialog::saveSshKeyPair()
{
    QPointer<SshKeyPairDialog> self(this);
    // validate() does more than check: it moves the typed name and key into keyPairForm, so it has
    // to run before the copy below. A finished dialog sends nothing.
    if (isFinished() || !form_->validate())
        co_return;
    // The wrapper writes "method" (and "ssh_id") into what it sends: a copy that lives in this frame.
    Json record = state_.keyPairForm;
    QCoro::Task<Json> call = rpcSshAddOrUpdate(record);
    QCoro::Task<std::optional<Json>> saving =
        requestBehindLoading(this, std::move(call), {.loadingText = QStringLiteral("正在保存密钥对")});
    const std::optional<Json> reply = co_await saving;
    // Without a reply value the dialog stays open with everything typed, ready for another try.
    if (!reply)
        co_return;
    Json saved = mapOf(*reply, "ssh");
    if (saved.empty()) {
        // A reply without the record: hand back what was saved.
        saved = state_.keyPairForm;
        // The form of a new pair has no id, so it is taken from the "ssh_id" the wrapper wrote
        // into record: with 12 there, the result gets id 12.
        if (intOf(saved, "id") <= 0 && intOf(record, "ssh_id") > 0)
            saved["id"] = intOf(record, "ssh_id");
    }
    // The dialog may have been closed during the save; it must not finish a second time.
    if (!isFinished())
        finish(saved);
}

QCoro::Task<std::optional<Json>> showSshKeyPairDialog(QWidget* owner, const Json& values)
{
    // The constructor copies values before the first wait, so the caller's record is not needed
    // while the sheet is open.
    co_return co_await dialogs::showSheet(new SshKeyPairDialog(values), owner);
}
