/*
 * Builds the main window from the definition in app/form.hpp rather than from literals: the
 * constructor sets the window's own properties, creates the two-page notebook, then uses local
 * helpers to make each shape, label, button and edit on the page the definition names, placing it
 * and applying its texts, fonts, tab order and accessible texts. Handlers are bound with lambdas
 * that capture the form and forward to its member methods in flow.cpp and saving.cpp. Components
 * are made back to front, tab order is applied once all exist, and the active control is set last.
 */
#include "app/Unit1.hpp"

#include "app/form.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

using divanel::platform::clBlack;
using divanel::platform::clBtnFace;
using divanel::platform::RGB;
using divanel::platform::TAlignment;
using divanel::platform::TControl;
using divanel::platform::TFont;
using divanel::platform::TPage;

// Null until start-up hands it to the application's CreateForm.
TForm1* Form1 = nullptr;

namespace form = divanel::form;

namespace {

// Builds a platform font from a definition font, copying its name into an owned std::string.
TFont fontOf(const form::Font& font) {
    return {std::string(font.name), font.height, font.bold};
}

void place(TControl& control, const form::Bounds& bounds) {
    control.SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
}

// Sets both accessible texts together; the buttons, edits, image and list all go through it.
void describe(TControl& control, std::string_view name, std::string_view description) {
    control.SetAccessibleName(name);
    control.SetAccessibleDescription(description);
}

} // namespace

// The window as app/form.json lays it out (app/form.hpp): every component back to front, with
// its place, size, texts and fonts; and its bindings. Coordinates are client pixels.
TForm1::TForm1()
    : TForm(std::string(form::Form1.name)) {
    SetCaption(form::Form1.caption);
    SetClientSize(form::Form1.clientWidth, form::Form1.clientHeight);
    SetColor(clBtnFace);
    SetFont(fontOf(form::Form1.font));
    SetIcon(":/divanel.ico");
    SetAccessibleName(form::Form1.accessibleName);

    // The notebook belongs to the form itself, and its pages are added in order, welcome first;
    // the handlers switch between them by these names.
    aabook = Create<TNotebook>(std::string(form::aabook.name), *this);
    place(*aabook, form::aabook.bounds);
    TPage& entrada = aabook->AddPage(std::string(form::entrada.name));
    TPage& terapeuta = aabook->AddPage(std::string(form::terapeuta.name));
    entrada.SetAccessibleName(form::entrada.accessibleName);
    terapeuta.SetAccessibleName(form::terapeuta.accessibleName);

    // The page the definition puts a component on (the build has refused any other).
    const auto on = [&](std::string_view page) -> TPage& {
        // Any name other than the two pages throws, so a component can never be placed on a page
        // that does not exist; a component on "terapeuta", for example, gets the conversation
        // page.
        if (page != form::entrada.name && page != form::terapeuta.name) {
            throw std::logic_error("The form has no page " + std::string(page));
        }
        return page == form::entrada.name ? entrada : terapeuta;
    };

    // A component as the definition has it, on its page; its bindings are set below.
    const auto shape = [&](const form::Shape& defined) {
        auto* made = Create<TShape>(std::string(defined.name), on(defined.page));
        place(*made, defined.bounds);
        made->SetBrushColor(
            RGB(defined.brushColor.red, defined.brushColor.green, defined.brushColor.blue));
        return made;
    };
    const auto label = [&](const form::Label& defined) {
        auto* made = Create<TLabel>(std::string(defined.name), on(defined.page));
        place(*made, defined.bounds);
        made->SetCaption(defined.caption);
        // Only center maps to centred text; every other alignment in the definition becomes
        // left-justified.
        made->SetAlignment(defined.alignment == form::Alignment::center
                               ? TAlignment::taCenter
                               : TAlignment::taLeftJustify);
        // An empty font name means the definition gives no font, and the label's font is left as
        // it is.
        if (!defined.font.name.empty()) {
            made->SetFont(fontOf(defined.font));
        }
        made->SetAutoSize(defined.autoSize);
        return made;
    };
    const auto button = [&](const form::Button& defined) {
        auto* made = Create<TButton>(std::string(defined.name), on(defined.page));
        place(*made, defined.bounds);
        made->SetCaption(defined.caption);
        made->SetDefault(defined.isDefault);
        made->SetTabOrder(defined.tabOrder);
        describe(*made, defined.accessibleName, defined.accessibleDescription);
        return made;
    };
    const auto edit = [&](const form::Edit& defined) {
        auto* made = Create<TEdit>(std::string(defined.name), on(defined.page));
        place(*made, defined.bounds);
        made->SetTabOrder(defined.tabOrder);
        describe(*made, defined.accessibleName, defined.accessibleDescription);
        return made;
    };

    // Made first so it lies beneath the labels created after it on the same page.
    Shape1 = shape(form::Shape1);
    Label1 = label(form::Label1);
    Label3 = label(form::Label3);
    Label2 = label(form::Label2);
    Label4 = label(form::Label4);
    Label5 = label(form::Label5);
    Label6 = label(form::Label6);
    Label7 = label(form::Label7);
    Label8 = label(form::Label8);

    // The ground is a fixed colour, so the text on it is fixed too: the window text colour of
    // the light palette the page was drawn for, whatever the desktop's palette.
    for (TLabel* text : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8}) {
        text->SetFontColor(clBlack);
    }

    Button1 = button(form::Button1);
    Button1->SetOnClick([this] { Button1Click(); });
    nome = edit(form::nome);

    Image1 = Create<TImage>(std::string(form::Image1.name), on(form::Image1.page));
    place(*Image1, form::Image1.bounds);
    Image1->LoadJpeg(":/therapist.jpg");
    describe(*Image1, form::Image1.accessibleName, form::Image1.accessibleDescription);

    chat = Create<TListBox>(std::string(form::chat.name), on(form::chat.page));
    place(*chat, form::chat.bounds);
    chat->SetTabOrder(form::chat.tabOrder);
    describe(*chat, form::chat.accessibleName, form::chat.accessibleDescription);

    Dizer = button(form::Dizer);
    Dizer->SetOnClick([this] { DizerClick(); });
    input = edit(form::input);

    // Its name is a literal rather than from the definition; DizerClick enables it and
    // falatimerTimer disables it again.
    falatimer = Create<TTimer>("falatimer", *this);
    falatimer->SetOnTimer([this] { falatimerTimer(); });

    save = Create<TSaveDialog>(std::string(form::save.name), *this);
    save->SetFilter(form::save.filter);

    // The build fails if the definition binds the transcript to any menu other than this one.
    static_assert(form::chat.popupMenu == form::PopupMenu1.name);
    PopupMenu1 = Create<TPopupMenu>(std::string(form::PopupMenu1.name), *this);
    Salvardilogo1 =
        &PopupMenu1->AddItem(std::string(form::Salvardilogo1.name), form::Salvardilogo1.caption);
    Salvardilogo1->SetOnClick([this] { Salvardilogo1Click(); });
    chat->SetPopupMenu(PopupMenu1);

    // Runs only after every control exists, so the tab orders set by the button and edit helpers
    // take effect together.
    ApplyTabOrder();
    // The build fails unless the definition makes the name box the control that starts with the
    // focus.
    static_assert(form::Form1.activeControl == form::nome.name);
    SetActiveControl(nome);
}
