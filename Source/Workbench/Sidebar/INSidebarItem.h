// One node of the workbench's sidebar: a section header or a list the user can open. A node names the
// list pane it opens (a content-controller key), the object that pane is about and the predicate that
// filters the pane's list. Nodes own their children; the root tells an observer (the outline's model)
// before and after every change of the tree, so the outline follows change by change.
// Fixed nodes keep the order the user gives them by dragging in the database's parameters
// ("INSidebarOrder_<identifier>": the identifiers of the children). Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Predicates/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class INDocumentParams;
class INSidebarItem;
class QMimeData;

// Told of every change of a sidebar tree, as an item model must be.
class INSidebarItemObserver
{
public:
    virtual ~INSidebarItemObserver() = default;
    virtual void sidebarItemWillInsertChild(INSidebarItem *parent, qsizetype row) = 0;
    virtual void sidebarItemDidInsertChild(INSidebarItem *parent) = 0;
    virtual void sidebarItemWillRemoveChild(INSidebarItem *parent, qsizetype row) = 0;
    virtual void sidebarItemDidRemoveChild(INSidebarItem *parent) = 0;
    // `to` is the final row of the child.
    virtual void sidebarItemWillMoveChild(INSidebarItem *parent, qsizetype from, qsizetype to) = 0;
    virtual void sidebarItemDidMoveChild(INSidebarItem *parent) = 0;
    // The title, image or predicate of the item changed.
    virtual void sidebarItemDidChange(INSidebarItem *item) = 0;
};

class INSidebarItem
{
public:
    static const QString kOrderParameterPrefix; // "INSidebarOrder_"

    explicit INSidebarItem(const QString &contentControllerKey = {});
    virtual ~INSidebarItem();
    INSidebarItem(const INSidebarItem &) = delete;
    INSidebarItem &operator=(const INSidebarItem &) = delete;

    // --- Tree ------------------------------------------------------------------------------------------
    INSidebarItem *parent() const { return m_parent; }
    const QList<INSidebarItem *> &children() const { return m_childList; }
    qsizetype indexOfChild(const INSidebarItem *child) const;
    void addChild(std::unique_ptr<INSidebarItem> child);
    // Moves a child: it is taken out and put in at `index`, one less when it came from a lower index,
    // or at the end when the index is past it. False when `child` is not a child.
    virtual bool moveChild(INSidebarItem *child, qsizetype index);
    // The first node (this one first, then depth first) for which `block` answers true, or null.
    INSidebarItem *enumerateItems(const std::function<bool(INSidebarItem *)> &block);
    INSidebarItem *itemForRepresentedObject(const QVariant &object);
    INSidebarItem *itemForIdentifier(const QString &identifier);

    // --- What the node shows and opens ---------------------------------------------------------------
    virtual QString title() const { return m_title; }
    virtual void setTitle(const QString &title);
    bool allowsEditingTitle() const { return m_allowsEditingTitle; }
    void setAllowsEditingTitle(bool allows) { m_allowsEditingTitle = allows; }
    // An interface image name or freedesktop icon name.
    const QString &image() const { return m_image; }
    void setImage(const QString &image) { m_image = image; }
    const QString &contentControllerKey() const { return m_contentControllerKey; }
    virtual PredicatePtr predicate() const { return m_predicate; }
    void setPredicate(const PredicatePtr &predicate);
    // A stored object (held while the node lives), a number (a year or month), or null.
    const QVariant &representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const QVariant &object);
    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    bool allowsDeletion() const { return m_allowsDeletion; }
    void setAllowsDeletion(bool allows) { m_allowsDeletion = allows; }
    bool reordersByDragging() const { return m_reordersByDragging; }
    void setReordersByDragging(bool reorders) { m_reordersByDragging = reorders; }

    // --- Saved order -------------------------------------------------------------------------------------
    virtual void loadSidebarOrders(const INDocumentParams *params);
    virtual void saveSidebarOrders(INDocumentParams *params) const;

    // --- Drops on the node -----------------------------------------------------------------------------
    // The drop this node takes (none); subclasses that take drops override both.
    virtual Qt::DropAction validateDrop(const QMimeData &data) const;
    virtual bool acceptDrop(const QMimeData &data);

    // The observer of the whole tree (set on the root).
    void setObserver(INSidebarItemObserver *observer) { m_observer = observer; }
    INSidebarItemObserver *observer() const;

    // Makes `order` the child list: children in it keep their identity and move where they now stand,
    // nodes of `made` are put in, children not in it are taken out and destroyed, one step at a time.
    void replaceChildren(const QList<INSidebarItem *> &order, std::vector<std::unique_ptr<INSidebarItem>> made);

protected:
    // Tells the observer that this node's title, image or predicate changed.
    void didChange();

private:
    std::unique_ptr<INSidebarItem> takeChild(qsizetype index);
    void insertChild(qsizetype index, std::unique_ptr<INSidebarItem> child);

    INSidebarItem *m_parent = nullptr;
    std::vector<std::unique_ptr<INSidebarItem>> m_children;
    QList<INSidebarItem *> m_childList; // the same, for callers
    INSidebarItemObserver *m_observer = nullptr;

    QString m_title;
    bool m_allowsEditingTitle = false;
    QString m_image;
    QString m_contentControllerKey;
    PredicatePtr m_predicate;
    QVariant m_representedObject;
    ManagedObjectHold m_representedHold;
    QString m_identifier;
    bool m_allowsDeletion = false;
    bool m_reordersByDragging = false;
};
