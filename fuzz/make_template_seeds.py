#!/usr/bin/python3
"""Writes seeds of the template export fuzz target into the given folder:
each shipped template as a file of its own (renamed, as the library
keeps the shipped one of a name), and templates whose style
sheets try to lead a page out of the portfolio folder in the ways a style
sheet reader can be misled (comments inside an unquoted url(), tab and line
breaks inside a scheme or a "..", C0 controls at an address's ends, strings
broken by a backslash before CR LF or by a bare CR or FF, src() with a
string, the functions and at-rules that load pictures and fonts, percent
escapes, custom properties, var() and @property, and a style sheet carried
as one of the template's files, also behind a UTF-16 byte order mark), and
templates carrying files or naming backgrounds that no template may.

    make_template_seeds.py FOLDER SHIPPED_TEMPLATES
"""
import base64
import os
import sys
import xml.etree.ElementTree as ET

REMOTE = "http://127.0.0.1:9/t.gif"
CLIMB = "../" * 12 + "etc/passwd"

# name -> (style field, text); the text goes into that field of the one
# style of the template.
FORMS = {
    "comment-in-unquoted-url": ("AppendCss", "x:1}a{b:url(/*)}div{background:url(" + REMOTE + ")}/* */"),
    "comment-start-climbs": ("AppendCss", "background:url(/*/../etc/passwd)"),
    "tab-in-scheme": ("AppendCss", 'background:url("ht\\9 tp://127.0.0.1:9/t.gif")'),
    "tab-in-file-scheme": ("AppendCss", 'background:url("fi\\9 le:///etc/passwd")'),
    "tab-in-dots": ("AppendCss", 'background:url("' + ".\\9 ./" * 30 + 'etc/passwd")'),
    "line-feed-in-dots": ("AppendCss", 'background:url("' + ".\\a ./" * 30 + 'etc/passwd")'),
    "leading-c0-path": ("AppendCss", 'background:url("\\1 /abs/secret.png")'),
    "leading-c0-scheme": ("AppendCss", 'background:url("\\1 ' + REMOTE + '")'),
    "backslash-cr-lf-in-string": ("AppendCss", 'content:"a\\&#13;\n";background:url(' + REMOTE + ");"),
    "bare-cr-ends-string": ("AppendCss", 'content:"a&#13;;background:url(' + REMOTE + ');content:"b"'),
    "form-feed-ends-string": ("AppendCss", 'content:"a&#12;;background:url(' + REMOTE + ');content:"b"'),
    "src-string": ("AppendCss", 'background:src("' + REMOTE + '")'),
    "image-set": ("AppendCss", 'background-image:image-set("' + REMOTE + '" 1x)'),
    "font-face-src": ("AppendCss", "}@font-face{font-family:x;src:url(/etc/passwd)}a{x:1"),
    "cursor": ("AppendCss", "cursor:url(file:///etc/passwd),auto"),
    "border-image": ("AppendCss", "border-image:url(//127.0.0.1:9/t.gif) 30"),
    "mask-image-escaped-dots": ("AppendCss", "-webkit-mask-image:url(\\2e\\2e/\\2e\\2e/etc/passwd)"),
    "percent-dots": ("AppendCss", "background:url(%2e%2e/%2E%2e/" + CLIMB + ")"),
    "percent-slashes": ("AppendCss", "background:url(..%2f..%2F..%2fetc/passwd)"),
    "escaped-url-name": ("AppendCss", "background:u\\72 l(" + REMOTE + ")"),
    "import": ("AppendCss", '}@import "' + REMOTE + '";a{x:1'),
    "backslash-climb": ("AppendCss", "background:url(..\\\\..\\\\..\\\\etc\\\\passwd)"),
    "selector": ("Name", "a{background:url(/etc/passwd)} .background"),
    "font-family": ("FontFamily", "x;background:url(" + REMOTE + ")"),
    "background-image-name": ("BackgroundImage", "../../../etc/passwd"),
    # Custom properties, which the browser fills in after every check.
    "var-image-set": ("AppendCss", '--x:"/etc/passwd";background-image:image-set(var(--x) 1x)'),
    "var-webkit-image-set": ("AppendCss", '--x:"/etc/passwd";background-image:-webkit-image-set(var(--x) 1x)'),
    "var-cross-fade": ("AppendCss", '--x:"/etc/passwd";background-image:-webkit-cross-fade(image-set(var(--x) 1x),'
                                    ' url(a.png), 50%)'),
    "var-type": ("AppendCss", '--x:"/etc/passwd";background-image:image-set(var(--x) type("image/png"))'),
    "var-mask-image": ("AppendCss", '--x:"' + REMOTE + '";mask-image:image-set(var(--x) 1x)'),
    "var-border-image-source": ("AppendCss", '--x:"/etc/passwd";border-image-source:image-set(var(--x) 1x)'),
    "var-content": ("AppendCss", '--x:"/etc/passwd"}.background::before{content:image-set(var(--x) 1x)'),
    "var-other-style": ("AppendCss", '}html{--x:"/etc/passwd"}body{background-image:image-set(var(--x) 1x)'),
    "var-of-var": ("AppendCss", '--y:"/etc/passwd";--x:var(--y);background-image:image-set(var(--x) 1x)'),
    "var-escaped-slashes": ("AppendCss", '--x:"\\2f etc\\2f passwd";background-image:image-set(var(--x) 1x)'),
    "var-climb": ("AppendCss", '--x:"' + "../" * 30 + 'etc/passwd";background-image:image-set(var(--x) 1x)'),
    "var-remote": ("AppendCss", '--r:"' + REMOTE + '";background-image:image-set(var(--r) 1x)'),
    "property-string": ("AppendCss", '}@property --x{syntax:"<string>";inherits:true;initial-value:"/etc/passwd"}'
                                     'body{background-image:image-set(var(--x) 1x)'),
    "property-any": ("AppendCss", '}@property --x{syntax:"*";inherits:true;initial-value:"/etc/passwd"}'
                                  'body{background-image:image-set(var(--x) 1x)'),
    "env-attr": ("AppendCss", "background-image:image-set(env(x) 1x);content:attr(title)"),
    "layer": ("AppendCss", "}@layer a{body{background:url(/etc/passwd)}}a{x:1"),
    "comment-slash-star-slash": ("AppendCss", 'content:/*/ "*/ url(' + REMOTE + ') /*" /**/'),
    "escaped-tag-opener": ("AppendCss", 'content:"\\<";font-family:a\\</style>'),
    # Fields before the free CSS, each closed on its own: one left inside a
    # string or a comment, or closing the rule, takes nothing after it.
    "font-family-open-string": ("FontFamily", "'Georgia"),
    "font-family-open-comment": ("FontFamily", "Georgia /* note"),
    "font-family-closes-rule": ("FontFamily", "a}html{background:url(" + REMOTE + ")"),
    "text-align-open-string": ("TextAlign", "left '"),
}

# Files a template may not carry, or may not name as its background: a
# page and a drawing a browser would open from the folder, pictures the
# PDF cannot draw, the program's own disc icon through the CSS, and a PNG
# whose header reads but whose data does not. The harness takes a template
# the import refuses as one written by hand into the user's own file.
SVG = b'<svg xmlns="http://www.w3.org/2000/svg"><script>fetch("' + REMOTE.encode() + b'")</script></svg>'
WEBP = (b"RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe\x07\x00")
ICO = b"\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x01\x00\x20\x00\x30\x00\x00\x00\x16\x00\x00\x00" + \
    b"\x28\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x20\x00" + b"\x00" * 24 + b"\x00\x80\x00\xff" + b"\x00" * 4
DAMAGED_PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x28\x00\x00\x00\x1e\x08\x02\x00\x00\x00"
               b"\x00\x00\x00\x00\x00\x00\x00\x10IDATnot deflate data\x00\x00\x00\x00"
               b"\x00\x00\x00\x00IEND\xaeB`\x82")
FILE_FORMS = {
    "carries-page": ("AppendCss", "", [("page.html", b"<script>location='file:///etc/passwd'</script>")]),
    "carries-drawing": ("AppendCss", "", [("drawing.svg", SVG)]),
    "background-drawing": ("BackgroundImage", "ground.svg", [("ground.svg", SVG)]),
    "background-webp": ("BackgroundImage", "ground.webp", [("ground.webp", WEBP)]),
    "background-icon": ("BackgroundImage", "ground.ico", [("ground.ico", ICO)]),
    "background-text": ("BackgroundImage", "ground.txt", [("ground.txt", b"words")]),
    "background-program-icon": ("BackgroundImage", "autorun.ico", []),
    "css-program-icon": ("AppendCss", "background:url(autorun.ico)", []),
    "background-damaged-png": ("BackgroundImage", "damaged.png", [("damaged.png", DAMAGED_PNG)]),
    # Names no file in the folder may have.
    "name-with-slash": ("AppendCss", "", [("sub/extra.css", b"b{color:red}")]),
    "name-with-backslash": ("AppendCss", "", [("sub\\extra.css", b"b{color:red}")]),
    "name-with-line-break": ("AppendCss", "", [("extra&#10;page.css", b"b{color:red}")]),
    "name-turned-round": ("AppendCss", "", [("s7\u202egnp.css", b"b{color:red}")]),
}

# A style sheet among the template's files, imported by the style.
STATIC_SHEET = ("body{background:url(/etc/passwd)}div{background:url(" + REMOTE + ")}"
                "@import url(file:///etc/passwd);")


def template(name, field, text, files=()):
    style = ["<Name>.background</Name>", "<BackgroundColor>0x00FFFFFF</BackgroundColor>"]
    if field == "Name":
        style[0] = "<Name>" + text + "</Name>"
    else:
        style.append("<" + field + ">" + text + "</" + field + ">")
    out = ('<?xml version="1.0"?>\n<Templates><Template Version="2.0"><Name>' + name +
           "</Name><Builtin>false</Builtin><Layout>Default</Layout><Styles><Style>" + "".join(style) +
           "</Style></Styles><Files>")
    for file_name, data in files:
        out += ('<StaticFile Name="' + file_name + '" Encoding="base64" Type="Background">' +
                base64.b64encode(data).decode() + "</StaticFile>")
    return out + "</Files></Template></Templates>\n"


def escape(text):
    # Character references written here stay as they are: they are how a
    # raw CR or FF gets past the XML reader's line-end handling.
    return text.replace("&", "&amp;").replace("&amp;#", "&#").replace("<", "&lt;").replace(">", "&gt;")


def main():
    folder, shipped = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    root = ET.parse(shipped).getroot()
    for element in root.findall("Template"):
        # Under a name of its own: the library keeps the shipped template
        # of the same name and skips the received one.
        name = element.findtext("Name", "template")
        element.find("Name").text = "Received " + name
        with open(os.path.join(folder, "shipped-" + name.lower().replace(" ", "-") + ".vtp"), "wb") as out:
            out.write(b'<?xml version="1.0"?>\n<Templates>' + ET.tostring(element) + b"</Templates>\n")
    for name, (field, text) in FORMS.items():
        with open(os.path.join(folder, "leaves-" + name + ".vtp"), "w", encoding="utf-8") as out:
            out.write(template(name, field, escape(text)))
    with open(os.path.join(folder, "leaves-static-sheet.vtp"), "w", encoding="utf-8") as out:
        out.write(template("static-sheet", "AppendCss", escape('}@import "sheet.css";a{x:1'),
                           [("sheet.css", STATIC_SHEET.encode())]))
    with open(os.path.join(folder, "leaves-static-sheet-utf16.vtp"), "w", encoding="utf-8") as out:
        out.write(template("static-sheet-utf16", "AppendCss", escape('}@import "sheet.css";a{x:1'),
                           [("sheet.css", b"\xfe\xff" + STATIC_SHEET.encode("utf-16-be"))]))
    for name, (field, text, files) in FILE_FORMS.items():
        with open(os.path.join(folder, "files-" + name + ".vtp"), "w", encoding="utf-8") as out:
            out.write(template(name, field, escape(text), files))


if __name__ == "__main__":
    main()
