/*
 * Reads a TOML package description into a PackageDescription, refusing any mistake with the file
 * name and line. ParseDescription parses the text, checks that every top-level key is a known
 * table or array of tables, and then reads each table through a Section. A Section records every
 * key it is asked for, and its Finish refuses any key that was never read. The tables are read in
 * a fixed order: engine, package, window, font, version, install, then product, pages, shortcuts
 * and registry entries. The last four need [install], and product also needs the title from
 * [package]. Only at the end is exactly one of [install] and [engine] required.
 */
#include "tools/trnx/description.h"

#include "engine/reference/product_identity.h"
#include "package/bytes.h"
#include "package/item_names.h"
#include "tools/library/item_name_encoding.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/input_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <set>

namespace trnx {

using namespace lib;

namespace fs = std::filesystem;

namespace {

std::string LineOf(const fs::path &file, const toml::source_region &where) {
    return file.filename().string() + " line " + std::to_string(where.begin.line);
}

// One table of the description.  Every key read is marked; Finish()
// refuses the keys nobody asked for, so a misspelt key never passes
// silently as its default.
class Section {
  public:
    // The table is null when the description lacks it; every getter then returns nullopt. The path
    // is held by reference, so it must outlive the Section.
    Section(const toml::table *table, std::string name, const fs::path &file)
        : table_(table), name_(std::move(name)), file_(file) {}

    bool Present() const { return table_ != nullptr; }

    // A key is marked as read even when it is absent, so Finish only ever complains about keys
    // that are present and were never asked for.
    const toml::node *Get(const std::string &key) {
        used_.insert(key);
        return table_ ? table_->get(key) : nullptr;
    }

    // Always throws, pointing at the node's own line.
    [[noreturn]] void Refuse(const toml::node &node, const std::string &key, const std::string &why) const {
        throw InputError(name_ + "." + key + " " + why, LineOf(file_, node.source()));
    }

    std::optional<std::string> String(const std::string &key) {
        const toml::node *n = Get(key);
        if (!n) return std::nullopt;
        if (!n->is_string()) Refuse(*n, key, "must be a text in quotes");
        return *n->value<std::string>();
    }

    // A text the stub shows: converted to code page 1252.
    std::optional<std::string> SingleByteText(const std::string &key) {
        std::optional<std::string> utf8 = String(key);
        if (!utf8) return std::nullopt;
        std::string out;
        // Get is called again only to find the node for the error; String has already shown that
        // the key is present.
        if (!ToCodePage1252(*utf8, &out))
            Refuse(*Get(key), key, "holds a character that code page 1252 cannot show");
        // The NUL check runs on the converted text.
        if (out.find('\0') != std::string::npos) Refuse(*Get(key), key, "holds a NUL character");
        return out;
    }

    // A text of the reference engine's script, which is UTF-8: any
    // character but NUL.
    std::optional<std::string> ScriptText(const std::string &key) {
        std::optional<std::string> utf8 = String(key);
        if (utf8 && utf8->find('\0') != std::string::npos) Refuse(*Get(key), key, "holds a NUL character");
        return utf8;
    }

    // Both bounds are inclusive. With low 1 and high 12, the value 13 is refused with "must be 1
    // to 12".
    std::optional<int64_t> Integer(const std::string &key, int64_t low, int64_t high) {
        const toml::node *n = Get(key);
        if (!n) return std::nullopt;
        if (!n->is_integer()) Refuse(*n, key, "must be a whole number");
        int64_t v = *n->value<int64_t>();
        if (v < low || v > high)
            Refuse(*n, key, "must be " + std::to_string(low) + " to " + std::to_string(high));
        return v;
    }

    std::optional<bool> Bool(const std::string &key) {
        const toml::node *n = Get(key);
        if (!n) return std::nullopt;
        if (!n->is_boolean()) Refuse(*n, key, "must be true or false");
        return *n->value<bool>();
    }

    // An array of exactly `count` whole numbers, each within [low, high].
    std::optional<std::vector<int64_t>> Integers(const std::string &key, size_t count, int64_t low, int64_t high) {
        const toml::node *n = Get(key);
        if (!n) return std::nullopt;
        const toml::array *a = n->as_array();
        std::string shape = "must be a list of " + std::to_string(count) + " whole numbers, each " +
                            std::to_string(low) + " to " + std::to_string(high);
        // A value that is not an array, or has the wrong length, is refused at the key's line. A
        // bad element is refused at the element's own line.
        if (!a || a->size() != count) Refuse(*n, key, shape);
        std::vector<int64_t> out;
        for (const toml::node &e : *a) {
            std::optional<int64_t> v = e.value<int64_t>();
            // The is_integer test comes first, so *v is only read once the element is known to
            // hold an integer.
            if (!e.is_integer() || *v < low || *v > high) Refuse(e, key, shape);
            out.push_back(*v);
        }
        return out;
    }

    // A text or a list of texts.
    std::optional<std::vector<std::string>> Texts(const std::string &key) {
        const toml::node *n = Get(key);
        if (!n) return std::nullopt;
        std::vector<std::string> out;
        // A single text becomes a list of one. An empty array gives an empty list.
        if (n->is_string()) {
            out.push_back(*n->value<std::string>());
        } else if (const toml::array *a = n->as_array()) {
            for (const toml::node &e : *a) {
                if (!e.is_string()) Refuse(e, key, "must be a text or a list of texts");
                out.push_back(*e.value<std::string>());
            }
        } else {
            Refuse(*n, key, "must be a text or a list of texts");
        }
        return out;
    }

    std::optional<fs::path> Path(const std::string &key) {
        std::optional<std::string> s = String(key);
        if (!s) return std::nullopt;
        if (s->empty()) Refuse(*Get(key), key, "must name a file");
        fs::path p(*s);
        // A relative name is resolved against the description's folder. For example,
        // "art/splash.bmp" in /p/setup.toml becomes /p/art/splash.bmp, whatever the current folder
        // is.
        return p.is_absolute() ? p : file_.parent_path() / p;
    }

    std::optional<std::vector<fs::path>> Paths(const std::string &key) {
        const toml::node *n = Get(key);
        if (!n) return std::nullopt;
        const toml::array *a = n->as_array();
        if (!a) Refuse(*n, key, "must be a list of file names");
        std::vector<fs::path> out;
        for (const toml::node &e : *a) {
            // Non-text and empty elements are refused at the element's own line.
            if (!e.is_string() || e.value<std::string>()->empty()) Refuse(e, key, "must be a list of file names");
            fs::path p(*e.value<std::string>());
            out.push_back(p.is_absolute() ? p : file_.parent_path() / p);
        }
        return out;
    }

    void Finish() const {
        if (!table_) return;
        // Only the first unread key is reported, at the key's own line.
        for (auto &&[key, node] : *table_) {
            std::string k(key.str());
            if (!used_.count(k))
                throw InputError("unknown key " + name_ + "." + k, LineOf(file_, key.source()));
        }
    }

  private:
    const toml::table *table_;
    std::string name_;
    const fs::path &file_;
    std::set<std::string> used_;
};

void SetBit(uint8_t &byte, uint8_t mask, std::optional<bool> on) {
    // Nullopt leaves the byte unchanged. For example, byte 0x05 with mask 0x04: true keeps 0x05,
    // false gives 0x01.
    if (on) byte = (uint8_t)(*on ? byte | mask : byte & ~mask);
}

// [pages]: the pages shown, the licence's file, the final page's offers.
// `show` lists each page once, by name; a licence named and left out of
// `show`, or `show` with a licence page and no licence, is refused, as are
// offers without the final page.  Without `show`: the folder and final
// pages, and the licence page when a licence is named.
InstallPages ReadPages(Section &pages, const std::string &where) {
    InstallPages p;
    p.where = where;
    p.licenceFile = pages.Path("licence");
    // An absent key gives an empty string. Line breaks are refused, and '/' becomes '\', so
    // "docs/readme.txt" is stored as "docs\readme.txt".
    auto fileName = [&](const char *key) {
        std::optional<std::string> name = pages.ScriptText(key);
        if (!name) return std::string();
        if (name->empty() || name->find_first_of("\r\n") != std::string::npos)
            pages.Refuse(*pages.Get(key), key, "must name a file of install.source");
        std::replace(name->begin(), name->end(), '/', '\\');
        return *name;
    };
    p.run = fileName("run");
    p.readme = fileName("readme");
    if (const toml::node *n = pages.Get("show")) {
        const char *shape = "must be a list of \"licence\", \"folder\" and \"finish\", each at most once";
        const toml::array *a = n->as_array();
        if (!a) pages.Refuse(*n, "show", shape);
        // Once show is given, only the pages it lists are shown.
        p.licence = p.folder = p.finish = false;
        for (const toml::node &e : *a) {
            std::optional<std::string> page = e.value<std::string>();
            // A non-text element or an unknown page name gives a null flag. A flag that is already
            // set means a duplicate. Both are refused before the flag is written.
            bool *flag = !page                  ? nullptr
                         : *page == "licence" ? &p.licence
                         : *page == "folder"  ? &p.folder
                         : *page == "finish"  ? &p.finish
                                              : nullptr;
            if (!flag || *flag) pages.Refuse(e, "show", shape);
            *flag = true;
        }
        if (p.licence && !p.licenceFile) pages.Refuse(*n, "show", "shows the licence page: name its file in pages.licence");
        if (!p.licence && p.licenceFile)
            pages.Refuse(*pages.Get("licence"), "licence", "names a licence that pages.show leaves out");
    } else {
        // Without show, only the licence page is decided here, by whether a licence file is named.
        // The folder and final pages keep the values InstallPages starts with.
        p.licence = p.licenceFile.has_value();
    }
    // These checks run after show is read, so a finish flag that show leaves off makes any run or
    // readme key an error.
    for (const char *key : {"run", "readme"})
        if (!p.finish && pages.Get(key)) pages.Refuse(*pages.Get(key), key, "is offered on the final page, which pages.show leaves out");
    return p;
}

}  // namespace

bool ToCodePage1252(const std::string &utf8, std::string *out) { return lib::Utf8ToCodePage1252(utf8, out); }

// Keeps the ASCII letters and digits. It keeps '.', '-' and '_' only after the first kept
// character and drops everything else, including non-ASCII bytes. For example, "My App 2.0!" gives
// "MyApp2.0". The result is cut to PRODUCT_ID_LIMIT bytes, and it is empty when the name has no
// letter or digit.
std::string ProductIdFromName(const std::string &name) {
    std::string id;
    for (char c : name) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || (!id.empty() && (c == '.' || c == '-' || c == '_'))) id += c;
    }
    if (id.size() > PRODUCT_ID_LIMIT) id.resize(PRODUCT_ID_LIMIT);
    return id;
}

namespace {

// [product], read once [package] gave the title that its name defaults
// to.  Texts that the engine writes as script lines hold no line break.
ProductIdentity ReadProduct(Section &product, const PackageDescription &d, const fs::path &path,
                            const toml::source_region &table) {
    ProductIdentity p;
    p.where = LineOf(path, table);
    // An absent key gives an empty string.
    auto oneLine = [&](const std::string &key, const std::optional<std::string> &value) {
        if (value && value->find_first_of("\r\n") != std::string::npos)
            product.Refuse(*product.Get(key), key, "holds a line break");
        return value.value_or("");
    };
    // The script is UTF-8; the title, the stub's text, is code page 1252.
    p.name = oneLine("name", product.ScriptText("name"));
    // The title is stored in code page 1252, so it is converted back to UTF-8 before standing in
    // for the name.
    if (p.name.empty()) p.name = lib::CodePage1252ToUtf8(d.title);
    // An id that is given is only checked, never derived. The derived id is used only when the key
    // is absent.
    if (auto id = product.String("id")) {
        if (!IsProductId(id->data(), id->size()))
            product.Refuse(*product.Get("id"), "id",
                           "must be 1 to 100 letters, digits, '.', '-' and '_', starting with a letter or a digit, "
                           "or such an id in braces");
        p.id = *id;
    } else {
        p.id = ProductIdFromName(p.name);
        if (p.id.empty())
            throw InputError("product.id is missing, and the product's name (product.name, else package.title) "
                             "has no letter or digit to make one of",
                             p.where);
    }
    // "1.0" applies only when version is absent. A given version is parsed only to check it, and
    // its text is stored as written.
    p.version = "1.0";
    if (auto version = product.String("version")) {
        ProductVersion parsed;
        if (!ParseProductVersion(version->data(), version->size(), &parsed))
            product.Refuse(*product.Get("version"), "version",
                           "must be 1 to 4 dotted numbers, each 0 to 65535, such as \"1.2.3\"");
        p.version = *version;
    }
    p.publisher = oneLine("publisher", product.ScriptText("publisher"));
    p.url = oneLine("url", product.ScriptText("url"));
    if (auto icon = product.ScriptText("icon")) {
        p.icon = *icon;
        for (char &c : p.icon)
            if (c == '/') c = '\\';
        // The length limit is checked after the slashes are swapped; a name of ITEM_NAME_ROOM
        // bytes or more is refused.
        if (p.icon.size() >= ITEM_NAME_ROOM || !IsSafeRelativeName(p.icon.c_str()))
            product.Refuse(*product.Get("icon"), "icon", "must be a relative name of a file of install.source");
    }
    return p;
}

// A relative name of a shortcut or of a file it names, '/' taken as '\',
// refused with its key unless the engine takes it (with `extension`
// added, as the .lnk's name is).
std::string ShortcutName(Section &shortcut, const std::string &key, const std::string &value, const char *extension,
                         const std::string &shape) {
    std::string name = value;
    for (char &c : name)
        if (c == '/') c = '\\';
    // Both the bare name and the name with its extension must pass. The length limit is checked on
    // the longer one, so ".lnk" counts against a shortcut's name.
    std::string withExtension = name + extension;
    if (name.empty() || withExtension.size() >= ITEM_NAME_ROOM || !IsSafeRelativeName(name.c_str()) ||
        !IsSafeRelativeName(withExtension.c_str()))
        shortcut.Refuse(*shortcut.Get(key), key, shape);
    return name;
}

// Every [[shortcut]] table, in order.  Texts that become script lines hold
// no line break; two shortcuts with one name in one location are refused
// at the second.
std::vector<ShortcutEntry> ReadShortcuts(const toml::array &tables, const fs::path &path) {
    std::vector<ShortcutEntry> out;
    for (const toml::node &node : tables) {
        // The top-level check in ParseDescription has already made sure that every element is a
        // table.
        Section shortcut(node.as_table(), "shortcut", path);
        ShortcutEntry e;
        e.where = LineOf(path, node.source());
        auto oneLine = [&](const std::string &key) {
            std::optional<std::string> value = shortcut.ScriptText(key);
            if (value && value->find_first_of("\r\n") != std::string::npos)
                shortcut.Refuse(*shortcut.Get(key), key, "holds a line break");
            return value;
        };
        const std::string fileShape = "must be a relative name of a file of install.source";
        auto name = oneLine("name");
        if (!name) throw InputError("shortcut.name is missing: the shortcut's name, such as \"Demo\\\\Read me\"", e.where);
        e.name = ShortcutName(shortcut, "name", *name, ".lnk",
                              "must be a relative name such as \"Demo\\\\Read me\", without \"..\" or a drive");
        // Without location, the entry keeps the default location ShortcutEntry starts with.
        if (auto location = shortcut.String("location")) {
            if (*location == "start-menu") e.location = ShortcutLocation::StartMenu;
            else if (*location == "desktop") e.location = ShortcutLocation::Desktop;
            else shortcut.Refuse(*shortcut.Get("location"), "location", "must be \"start-menu\" or \"desktop\"");
        }
        auto target = oneLine("target");
        if (!target) throw InputError("shortcut.target is missing: the file of install.source it starts", e.where);
        e.target = ShortcutName(shortcut, "target", *target, "", fileShape);
        if (auto arguments = oneLine("arguments")) e.arguments = *arguments;
        // An empty working_folder is treated as if it were absent.
        if (auto folder = oneLine("working_folder"); folder && !folder->empty())
            e.workingFolder = ShortcutName(shortcut, "working_folder", *folder, "",
                                           "must be a relative name of a folder inside the target folder");
        if (auto icon = oneLine("icon")) e.icon = ShortcutName(shortcut, "icon", *icon, "", fileShape);
        if (auto index = shortcut.Integer("icon_index", 0, 65535)) e.iconIndex = (unsigned)*index;
        if (auto description = oneLine("description")) e.description = *description;
        // Finish runs before the duplicate check, so an unknown key is reported first.
        shortcut.Finish();
        // Each new shortcut is compared with every earlier one in the same location through
        // CompareNamesAsWindows. The refusal names the earlier table's line.
        for (const ShortcutEntry &other : out)
            if (other.location == e.location && CompareNamesAsWindows(other.name.c_str(), e.name.c_str()) == 0)
                shortcut.Refuse(*shortcut.Get("name"), "name",
                                "is the name of another shortcut in the same location (" + other.where + ")");
        out.push_back(e);
    }
    return out;
}

// The per-user part of HKCR, where a per-user installation writes what a
// machine-wide one writes under HKCR.
const char *const kUserClasses = "Software\\Classes\\";

// One [[registry]] table.  `where` names the table's line for refusals of
// the whole.
RegistryEntry ReadRegistryEntry(Section &registry, const InstallFolder &install, const std::string &where) {
    RegistryEntry entry;
    entry.where = where;
    RegistryValue &v = entry.value;
    v.line = 0;
    v.number = 0;
    bool perUser = install.scope == InstallScope::User;
    // An absent root means "scope": HKCU for a per-user install, HKLM otherwise.
    std::string root = registry.String("root").value_or("scope");
    if (root == "scope") v.root = perUser ? REGISTRY_HKCU : REGISTRY_HKLM;
    else if (root == "HKLM") v.root = REGISTRY_HKLM;
    else if (root == "HKCU") v.root = REGISTRY_HKCU;
    else if (root == "HKCR") v.root = REGISTRY_HKCR;
    else registry.Refuse(*registry.Get("root"), "root", "must be \"HKLM\", \"HKCU\", \"HKCR\" or \"scope\"");
    // Only an explicit "HKLM" can reach this check, because "scope" never picks HKLM in a per-user
    // package.
    if (v.root == REGISTRY_HKLM && perUser)
        registry.Refuse(*registry.Get("root"), "root",
                        "is HKLM in a per-user package (install.scope = \"user\"), which never asks for the "
                        "administrator's rights HKLM needs: use \"HKCU\" or \"scope\"");
    std::optional<std::string> key = registry.String("key");
    if (!key) throw InputError("registry.key is missing: the key below its root", where);
    // The key is checked as written, before any prefix is added below.
    if (!IsRegistryKeyPath(key->data(), key->size()))
        registry.Refuse(*registry.Get("key"), "key",
                        "\"" + *key + "\" must be a path below the root: not empty, no '\\' at either end, no "
                        "empty part, no tab or line break, at most " + std::to_string(REGISTRY_KEY_LIMIT) + " bytes");
    v.key = *key;
    // In a per-user package HKCR becomes HKCU with the classes prefix. For example, HKCR
    // "txtfile\shell" is written as HKCU "Software\Classes\txtfile\shell".
    if (v.root == REGISTRY_HKCR && perUser) {
        v.root = REGISTRY_HKCU;
        v.key = kUserClasses + v.key;
    }
    v.name = registry.ScriptText("name").value_or("");
    if (!IsRegistryField(v.name))
        registry.Refuse(*registry.Get("name"), "name", "of key " + *key + " holds a tab or a line break");
    std::string type = registry.String("type").value_or("string");
    // The name must also match RegistryTypeName's spelling exactly, so only the canonical form of
    // each type is accepted.
    if (!ParseRegistryType(type.data(), type.size(), &v.type) || type != RegistryTypeName(v.type))
        registry.Refuse(*registry.Get("type"), "type",
                        "of key " + *key + " must be \"string\", \"expand\", \"dword\", \"qword\", \"multi\" "
                        "or \"binary\"");
    const toml::node *value = registry.Get("value");
    if (!value) throw InputError("registry.value is missing for key " + *key, where);
    // Always throws, at the value's line, naming the key.
    auto refuseValue = [&](const std::string &why) { registry.Refuse(*value, "value", "of key " + *key + " " + why); };
    switch (v.type) {
    case REGISTRY_STRING:
    case REGISTRY_EXPAND:
        if (!value->is_string()) refuseValue("must be a text in quotes for type " + type);
        v.text = *value->value<std::string>();
        if (!IsRegistryField(v.text)) refuseValue("holds a tab, a line break or a NUL");
        break;
    case REGISTRY_DWORD:
    case REGISTRY_QWORD: {
        if (!value->is_integer()) refuseValue("must be a whole number for type " + type);
        int64_t n = *value->value<int64_t>();
        // TOML's integers are signed 64-bit: a qword above 2^63-1 cannot
        // be written in a description.
        if (n < 0 || (v.type == REGISTRY_DWORD && n > 0xFFFFFFFFll))
            refuseValue(v.type == REGISTRY_DWORD ? "must be 0 to 4294967295" : "must be 0 to 9223372036854775807");
        v.number = (unsigned long long)n;
        break;
    }
    case REGISTRY_MULTI: {
        const toml::array *list = value->as_array();
        if (!list) refuseValue("must be a list of texts for type multi");
        for (const toml::node &e : *list) {
            // An empty element is refused, and so is a list that is not made of texts.
            if (!e.is_string() || e.value<std::string>()->empty())
                refuseValue("must be a list of texts, none empty (an empty one would end the list)");
            v.texts.push_back(*e.value<std::string>());
            if (!IsRegistryField(v.texts.back())) refuseValue("holds a tab, a line break or a NUL");
        }
        break;
    }
    case REGISTRY_BINARY: {
        if (!value->is_string()) refuseValue("must be a text of hexadecimal digits for type binary");
        const std::string hex = *value->value<std::string>();
        // An empty text passes and gives zero bytes.
        bool digits = hex.size() % 2 == 0 &&
                      hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!digits) refuseValue("must be hexadecimal digits, two a byte, such as \"01ff\"");
        // Each pair of digits makes one byte, so "01ff" gives 0x01 and 0xFF.
        for (size_t i = 0; i < hex.size(); i += 2) v.bytes.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
        break;
    }
    }
    return entry;
}

}  // namespace

SplashOptions SplashOptionsOf(const PackageDescription &d) {
    SplashOptions splash;
    splash.colors = d.colors;
    // The gradient is on unless the HF1_NO_GRADIENT bit is set.
    splash.gradient = !(d.headerFlags[1] & HF1_NO_GRADIENT);
    splash.palette = d.splashPalette;
    return splash;
}

PackageDescription ReadDescription(const fs::path &path) {
    std::error_code ec;
    // A folder is refused by name before any read is tried. If is_directory fails, ec is left set
    // and the read below reports the problem.
    if (fs::is_directory(path, ec)) throw InputError("a folder, not a description file", path.string());
    // The read is bounded by kDescriptionLimit.
    std::vector<uint8_t> bytes = ReadInputFile(path, "the description", kDescriptionLimit);
    return ParseDescription(std::string(bytes.begin(), bytes.end()), path);
}

PackageDescription ParseDescription(const std::string &text, const fs::path &path) {
    toml::table root;
    try {
        root = toml::parse(text, path.string());
    } catch (const toml::parse_error &e) {
        // A parse error becomes an InputError at the line toml++ reports.
        throw InputError(std::string(e.description()), LineOf(path, e.source()));
    }

    PackageDescription d;
    d.file = path;
    static const std::set<std::string> kTables = {"package", "window", "font", "version", "install", "engine",
                                                  "product", "pages"};
    // Lists of tables ([[name]]), each table one entry.
    static const std::set<std::string> kTableLists = {"registry"};
    // Top-level keys are checked before any table is read. shortcut and registry must be arrays of
    // tables, every other key must be one of kTables, and the first unknown key throws.
    for (auto &&[key, node] : root) {
        std::string k(key.str());
        // Shortcuts are an array of tables, [[shortcut]], one a shortcut.
        if (k == "shortcut") {
            const toml::array *a = node.as_array();
            if (!a || !a->is_array_of_tables())
                throw InputError("shortcut must be tables, each headed [[shortcut]]", LineOf(path, key.source()));
            continue;
        }
        if (kTableLists.count(k)) {
            const toml::array *list = node.as_array();
            bool tables = list != nullptr && list->is_array_of_tables();
            if (!tables) throw InputError(k + " must be a list of tables ([[" + k + "]])", LineOf(path, key.source()));
            continue;
        }
        if (!kTables.count(k)) throw InputError("unknown key " + k, LineOf(path, key.source()));
        if (!node.is_table()) throw InputError(k + " must be a table ([" + k + "])", LineOf(path, key.source()));
    }
    // An absent table gives a Section with a null table, which reads every key as absent.
    auto table = [&](const char *name) { return Section(root[name].as_table(), name, path); };

    Section engine = table("engine");
    if (engine.Present()) {
        // header_flags and header_extra replace the defaults byte by byte, and only when the whole
        // list is valid.
        if (auto flags = engine.Integers("header_flags", HEADER_FLAG_BYTES, 0, 255))
            for (size_t i = 0; i < HEADER_FLAG_BYTES; ++i) d.headerFlags[i] = (uint8_t)(*flags)[i];
        if (auto extra = engine.Integers("header_extra", HEADER_EXTRA_BYTES, 0, 255))
            for (size_t i = 0; i < HEADER_EXTRA_BYTES; ++i) d.headerExtra[i] = (uint8_t)(*extra)[i];
        OwnEngine own;
        auto library = engine.Path("library");
        auto script = engine.Path("script");
        // library and script are required; both missing errors point at the [engine] header.
        if (!library) throw InputError("engine.library is missing: the engine's DLL", LineOf(path, root["engine"].node()->source()));
        if (!script) throw InputError("engine.script is missing: the installation script", LineOf(path, root["engine"].node()->source()));
        own.library = *library;
        own.script = *script;
        if (auto items = engine.Paths("items")) own.items = *items;
        if (auto check = engine.Bool("check_script")) own.checkScript = *check;
        d.engine = own;
    }
    // Finish also runs when [engine] is absent, where it does nothing.
    engine.Finish();

    Section package = table("package");
    if (auto t = package.SingleByteText("title")) d.title = *t;
    if (auto t = package.SingleByteText("text")) d.text = *t;
    d.splash = package.Path("splash");
    if (auto palette = package.Bool("splash_palette")) d.splashPalette = *palette;
    if (auto level = package.Integer("level", 1, 12)) d.level = (int)*level;
    if (auto framing = package.String("framing")) {
        if (*framing == "trailer") d.framing = Framing::Trailer;
        else if (*framing == "zip") d.framing = Framing::Zip;
        else package.Refuse(*package.Get("framing"), "framing", "must be \"trailer\" or \"zip\"");
    }
    if (auto check = package.Bool("check_size")) d.checkSize = *check;
    // With count_bytes absent, the HF2_COUNT_BYTES bit keeps whatever header_flags set above; the
    // same holds for each later SetBit.
    SetBit(d.headerFlags[2], HF2_COUNT_BYTES, package.Bool("count_bytes"));
    d.icon = package.Path("icon");
    if (auto level = package.String("execution_level")) {
        // An unrecognised level comes back empty and is refused.
        d.executionLevel = lib::ParseExecutionLevel(*level);
        if (!d.executionLevel)
            package.Refuse(*package.Get("execution_level"), "execution_level",
                           "must be \"asInvoker\", \"highestAvailable\" or \"requireAdministrator\"");
    }
    package.Finish();

    Section window = table("window");
    if (const toml::node *n = window.Get("placement")) {
        static const char *const kModes[] = {"maximised", "top-three-quarters", "full-screen", "as-created"};
        int mode = -1;
        // An integer goes through Integer again for its 0 to 3 range check. A text is looked up in
        // kModes, and its index is the mode, so "full-screen" gives 2. Anything else leaves -1 and
        // is refused.
        if (n->is_integer()) {
            mode = (int)*window.Integer("placement", 0, 3);
        } else if (n->is_string()) {
            for (int i = 0; i < 4; ++i)
                if (*n->value<std::string>() == kModes[i]) mode = i;
        }
        if (mode < 0)
            window.Refuse(*n, "placement",
                          "must be \"maximised\", \"top-three-quarters\", \"full-screen\", \"as-created\" or 0 to 3");
        // Only the bits under HF0_PLACEMENT_MASK are replaced; the other bits of byte 0 are kept.
        d.headerFlags[0] = (uint8_t)((d.headerFlags[0] & ~HF0_PLACEMENT_MASK) | mode);
    }
    SetBit(d.headerFlags[0], HF0_FRAMED, window.Bool("framed"));
    SetBit(d.headerFlags[3], HF3_SHOW_BACKGROUND, window.Bool("show_background"));
    // The option is stored as its inverse: gradient = true clears HF1_NO_GRADIENT.
    if (auto gradient = window.Bool("gradient")) SetBit(d.headerFlags[1], HF1_NO_GRADIENT, !*gradient);
    // colors[0..2] hold the starting colour and colors[3..5] the change per step. A change may be
    // negative, down to -255.
    if (auto start = window.Integers("gradient_start", 3, 0, 255))
        for (int i = 0; i < 3; ++i) d.colors[i] = (int16_t)(*start)[i];
    if (auto change = window.Integers("gradient_change", 3, -255, 255))
        for (int i = 0; i < 3; ++i) d.colors[3 + i] = (int16_t)(*change)[i];
    window.Finish();

    Section font = table("font");
    if (auto face = font.SingleByteText("face")) d.faceName = *face;
    if (auto points = font.Integer("points", 1, 255)) d.pointSize = (uint8_t)*points;
    if (auto charset = font.Integer("charset", 0, 255)) d.charSet = (uint8_t)*charset;
    font.Finish();
    // Each text counts one terminator. For example, a face of 5 bytes, a title of 100 and a text
    // of 148 take 5+100+148+3 = 256 bytes, which is refused.
    size_t strings = d.faceName.size() + d.title.size() + d.text.size() + 3;
    if (strings > HEADER_STRINGS_MAX)
        throw InputError("font.face, package.title and package.text take " + std::to_string(strings) +
                             " bytes with their terminators; the header holds 255",
                         path.filename().string());

    Section version = table("version");
    for (const VersionKey &k : kVersionKeys) {
        // The node is fetched first only so that the entry can carry its line. It is non-null
        // whenever String returns a value.
        const toml::node *n = version.Get(k.descriptionKey);
        if (auto value = version.String(k.descriptionKey))
            d.version.push_back({k.resourceKey, *value,
                                 LineOf(path, n->source()) + " (version." + k.descriptionKey + ")"});
    }
    version.Finish();

    Section install = table("install");
    if (install.Present()) {
        InstallFolder folder;
        auto source = install.Path("source");
        // source is required; the error points at the [install] header.
        if (!source) throw InputError("install.source is missing: the folder to install", LineOf(path, root["install"].node()->source()));
        folder.source = *source;
        if (auto target = install.ScriptText("target")) folder.target = *target;
        // A single text or a list is accepted. Each line is checked for NUL, and a NUL is refused
        // at the key's line.
        if (auto message = install.Texts("message")) {
            for (const std::string &line : *message) {
                if (line.find('\0') != std::string::npos)
                    install.Refuse(*install.Get("message"), "message", "holds a NUL character");
                folder.message.push_back(line);
            }
        }
        if (auto log = install.ScriptText("log")) folder.log = *log;
        if (auto wait = install.Bool("splash_wait")) folder.splashWait = *wait;
        if (auto follow = install.Bool("follow_links")) folder.followLinks = *follow;
        if (auto scope = install.String("scope")) {
            if (*scope == "machine") folder.scope = InstallScope::Machine;
            else if (*scope == "user") folder.scope = InstallScope::User;
            else install.Refuse(*install.Get("scope"), "scope", "must be \"machine\" or \"user\"");
        }
        if (auto architecture = install.String("architecture")) {
            if (*architecture == "x86") folder.architecture = TargetArchitecture::X86;
            else if (*architecture == "x64") folder.architecture = TargetArchitecture::X64;
            else install.Refuse(*install.Get("architecture"), "architecture", "must be \"x86\" or \"x64\"");
        }
        d.install = folder;
    }
    install.Finish();

    Section product = table("product");
    if (product.Present()) {
        // [product] is read only after [package], so the title is already there to default its
        // name to.
        if (!d.install)
            throw InputError("[product] registers what the reference engine installs: it needs [install]",
                             LineOf(path, root["product"].node()->source()));
        d.product = ReadProduct(product, d, path, root["product"].node()->source());
    }
    product.Finish();

    Section pages = table("pages");
    if (pages.Present()) {
        if (!d.install)
            throw InputError("[pages] are shown by the reference engine: they need [install]",
                             LineOf(path, root["pages"].node()->source()));
        // The header's line is kept so that later refusals of the pages as a whole can name it.
        d.pages = ReadPages(pages, LineOf(path, root["pages"].node()->source()));
    }
    pages.Finish();

    // The top-level check has already refused a shortcut key that is not an array of tables.
    if (const toml::array *shortcuts = root["shortcut"].as_array()) {
        if (!d.install)
            throw InputError("[[shortcut]] points at what the reference engine installs: it needs [install]",
                             LineOf(path, shortcuts->source()));
        d.shortcuts = ReadShortcuts(*shortcuts, path);
    }
    if (const toml::array *list = root["registry"].as_array()) {
        if (!d.install)
            throw InputError("[[registry]] values are written by the reference engine: they need [install]",
                             LineOf(path, list->source()));
        for (const toml::node &entry : *list) {
            Section registry(entry.as_table(), "registry", path);
            // Each entry is read against the install's scope, and its Finish runs straight after.
            d.registry.push_back(ReadRegistryEntry(registry, *d.install, LineOf(path, entry.source())));
            registry.Finish();
        }
    }

    // These two checks come last, so a mistake inside any table is reported before either of them.
    if (d.install && d.engine)
        throw InputError("give either [install] (a folder) or [engine] (an engine of your own), not both",
                         path.filename().string());
    if (!d.install && !d.engine)
        throw InputError("nothing to install: add [install] with source = \"folder/\"", path.filename().string());
    return d;
}

}  // namespace trnx
