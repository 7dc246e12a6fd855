"""The page's side of the window's form, made from its one definition (app/form.json), from which
the window is built too (cmake/form.cmake): the boxes of the window layout (each component's
place, size and own font, in the window's client pixels), and the markup of both pages with the
components' texts, accessible names and descriptions. What a component's element is made of
besides (its classes, the attributes a browser needs) follows from its type here.

assemble.py puts the parts in for the markers of page.html, page.css and fit.js.
"""
import html
import json

TYPES = ("TShape", "TLabel", "TButton", "TEdit", "TImage", "TListBox")


def load(path, version):
    """The definition, with the version put in for @VERSION@ in every text, checked for what the
    page is made from."""
    with open(path, encoding="utf-8") as f:
        definition = json.load(f, object_hook=lambda o: {
            key: value.replace("@VERSION@", version) if isinstance(value, str) else value
            for key, value in o.items()})
    pages = [page["name"] for page in definition["notebook"]["pages"]]
    names = set()
    for component in definition["components"]:
        name = component.get("name", "")
        if component.get("type") not in TYPES:
            raise SystemExit(f"{path}: {name or 'a component'} is of no type the page knows: {component.get('type')}")
        if component.get("page") not in pages:
            raise SystemExit(f"{path}: {name} is on page {component.get('page')!r}, which the notebook does not have")
        if len(component.get("bounds", [])) != 4:
            raise SystemExit(f"{path}: {name} has no bounds (left, top, width, height)")
        names.add(name)
    if definition["form"].get("activeControl") not in names:
        raise SystemExit(f"{path}: the form's activeControl is no component of it")
    return definition


def px(value):
    return "0" if value == 0 else f"{value}px"


def box(bounds, width=True):
    left, top, w, h = bounds
    parts = [f"left: {px(left)}", f"top: {px(top)}"]
    if width:
        parts.append(f"width: {px(w)}")
    parts.append(f"height: {px(h)}")
    return parts


def font(face):
    # Both of the window's faces ("MS Sans Serif", "Arial") resolve to Liberation Sans, which the
    # page has as "Divanel Sans": only the size and the weight are the component's own.
    return [f"font-size: {-face['height']}px", f"font-weight: {700 if face['bold'] else 400}"]


def boxes(definition):
    """The window layout's box rules: the form, its pages and every component, back to front."""
    form = definition["form"]
    width, height = form["clientWidth"], form["clientHeight"]
    rules = [
        f"#screen {{ width: calc({width}px * var(--scale, 1)); height: calc({height}px * var(--scale, 1)); }}",
        f"#Form1 {{ width: {width}px; height: {height}px; }}",
        f".page {{ {'; '.join(box(definition['notebook']['bounds']))}; }}",
    ]
    for component in definition["components"]:
        parts = box(component["bounds"], width=not component.get("autoSize", False))
        if "font" in component:
            parts += font(component["font"])
        if "brushColor" in component:
            parts.append("background: rgb({}, {}, {})".format(*component["brushColor"]))
        rules.append(f"#{component['name']} {{ {'; '.join(parts)}; }}")
    return "\n".join("  " + rule for rule in rules)


def attributes(pairs):
    out = []
    for key, value in pairs:
        if value is True:
            out.append(f" {key}")
        elif value is not None and value is not False:
            out.append(f' {key}="{html.escape(str(value))}"')
    return "".join(out)


def element(component, active, picture):
    """A component's element, and the hidden text that describes it (or None)."""
    kind = component["type"]
    name = component["name"]
    text = html.escape(component.get("caption", ""), quote=False)
    accessible = component.get("accessibleName")
    description = component.get("accessibleDescription")
    about = f"{name}-about" if description else None
    extra = list(component.get("pageAttributes", {}).items())
    if kind == "TShape":
        markup = f'<div id="{name}"></div>'
    elif kind == "TLabel":
        classes = ["label", "center" if component.get("alignment") == "center" else None,
                   "auto" if component.get("autoSize") else None]
        markup = f'<div{attributes([("id", name), ("class", " ".join(c for c in classes if c))])}>{text}</div>'
    elif kind == "TButton":
        # A button's name is its caption, unless it is given another.
        named = accessible if accessible and accessible != component["caption"] else None
        markup = (f'<button{attributes([("id", name), ("type", "button"), ("class", "default" if component.get("default") else None), ("aria-label", named), ("aria-describedby", about)])}>'
                  f'{text}</button>')
    elif kind == "TEdit":
        markup = f'<input{attributes([("id", name), ("type", "text"), ("autocomplete", "off"), ("spellcheck", "false"), *extra, ("autofocus", name == active), ("aria-label", accessible), ("aria-describedby", about)])}>'
        extra = []
    elif kind == "TImage":
        image = attributes([("src", picture["src"]), ("alt", accessible or ""), ("width", picture["width"]),
                            ("height", picture["height"]), ("aria-describedby", about)])
        markup = f'<div id="{name}"><img{image}></div>'
    else:  # TListBox: its rows are the page script's (list.js)
        markup = (f'<div{attributes([("id", name), ("tabindex", "0"), ("role", "listbox"), ("aria-label", accessible), ("aria-describedby", about)])}>'
                  f'<div id="{name}-rows" role="none"></div></div>')
    if extra:
        raise SystemExit(f"{name}: page attributes are for boxes (TEdit) only")
    described = f'<span id="{about}" hidden>{html.escape(description, quote=False)}</span>' if about else None
    return markup, described


def markup(definition, picture):
    """The form's element with both pages, the first shown; picture: the src, width and height of
    the picture a TImage shows."""
    form = definition["form"]
    lines = [f'<main{attributes([("id", form["name"]), ("aria-label", form.get("accessibleName"))])}>']
    for at, page in enumerate(definition["notebook"]["pages"]):
        lines.append(f'  <section{attributes([("id", page["name"]), ("class", "page"), ("aria-label", page.get("accessibleName")), ("hidden", at > 0)])}>')
        descriptions = []
        for component in definition["components"]:
            if component["page"] == page["name"]:
                made, described = element(component, form["activeControl"], picture)
                lines.append("    " + made)
                if described:
                    descriptions.append("    " + described)
        lines += descriptions
        lines.append("  </section>")
    lines.append("</main>")
    return "\n".join(lines)


def popup_menu(definition):
    """The context menu, named as the list it belongs to."""
    menu = definition["popupMenu"]
    owner = next((c for c in definition["components"] if c.get("popupMenu") == menu["name"]), {})
    lines = [f'<div{attributes([("id", menu["name"]), ("role", "menu"), ("aria-label", owner.get("accessibleName")), ("hidden", True)])}>']
    for item in menu["items"]:
        lines.append(f'  <div id="{item["name"]}" role="menuitem" tabindex="-1">{html.escape(item["caption"], quote=False)}</div>')
    lines.append("</div>")
    return "\n".join(lines)


def values(definition, picture):
    """What the markers of page.html, page.css and fit.js stand for."""
    form = definition["form"]
    return {
        "@FORM_CAPTION@": html.escape(form["caption"], quote=False),
        "@FORM@": markup(definition, picture),
        "@POPUP_MENU@": popup_menu(definition),
        "@FORM_BOXES@": boxes(definition),
        "@FORM_WIDTH@": str(form["clientWidth"]),
        "@FORM_HEIGHT@": str(form["clientHeight"]),
        "@FORM_FONT_SIZE@": str(-form["font"]["height"]),
    }
