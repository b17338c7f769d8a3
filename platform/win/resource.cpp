/*
 * Keeps two in-memory tables, one of menu and one of dialog templates, under a single shared
 * mutex. Registering moves a template into its table, over an entry with the same key if there is
 * one; lookup scans the table and hands out a pointer into it.
 */
#include "platform/win/resource.h"

#include <deque>
#include <mutex>

namespace plat {

namespace {
std::mutex gLock;
// Deques: a found template stays where it is when more are registered.
std::deque<MenuTemplate> gMenus;
std::deque<DialogTemplate> gDialogs;

template <class T>
void Register(std::deque<T>& table, T item) {
    std::lock_guard<std::mutex> guard(gLock);
    for (T& old : table) {
        // A name outranks the number: "A" with number 5 replaces "A" with number 7. Assigning in
        // place keeps the address, so a pointer found earlier shows the new contents.
        if (item.name.empty() ? (old.name.empty() && old.number == item.number) : old.name == item.name) {
            old = std::move(item);
            return;
        }
    }
    table.push_back(std::move(item));
}

template <class T>
const T* Find(const std::deque<T>& table, const std::string& name, int number) {
    std::lock_guard<std::mutex> guard(gLock);
    for (const T& t : table) {
        if (name.empty() ? (t.name.empty() && t.number == number) : t.name == name) return &t;
    }
    return nullptr;
}
}  // namespace

void RegisterMenuTemplate(MenuTemplate menu) {
    Register(gMenus, std::move(menu));
}

void RegisterDialogTemplate(DialogTemplate dialog) {
    Register(gDialogs, std::move(dialog));
}

const MenuTemplate* FindMenuTemplate(const std::string& name, int number) {
    return Find(gMenus, name, number);
}

const DialogTemplate* FindDialogTemplate(const std::string& name, int number) {
    return Find(gDialogs, name, number);
}

}  // namespace plat
