// A pop-up that offers objects of several kinds in one menu, each kind with its own icon: the item
// categories and the smart collections of the catalogue inspector under one "All Items" entry. Its
// sources are array controllers (flat) and tree controllers (each node followed by its children,
// indented); a separator stands between sources that hold objects. The menu is built again whenever a
// source's arranged objects change, and the chosen object stays chosen. Main thread only.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QPointer>

class ArrayController;
class ManagedObjectContext;
class TreeController;

class VQMultipleEntitiesPopUpButton : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant selectedObject READ selectedObject WRITE selectObject NOTIFY selectedObjectChanged USER true)

public:
    // The role of an item's level below the top of a tree source (0 for flat sources).
    static constexpr int kIndentationRole = Qt::UserRole + 0x4D;

    explicit VQMultipleEntitiesPopUpButton(QWidget *parent = nullptr);
    ~VQMultipleEntitiesPopUpButton() override;

    // Sources, shown in the order added; each item titled with its object's value at `valueKeyPath`.
    void addArrayController(ArrayController *controller, const QIcon &image, const QString &valueKeyPath);
    void addTreeController(TreeController *controller, const QIcon &image, const QString &valueKeyPath);
    // A source of every object of the entity in the context, fetched now and followed; the button owns it.
    ArrayController *addCollection(const QString &entityName, ManagedObjectContext *context, const QIcon &image,
                                   const QString &valueKeyPath);

    // The first entry, standing for no object; none when empty.
    const QString &placeHolder() const { return m_placeHolder; }
    void setPlaceHolder(const QString &title);
    void setPlaceHolderImage(const QIcon &image);

    // Builds the menu from the sources now, keeping the chosen object chosen when it is still offered.
    void rebuildMenu();

    // The object of the chosen entry; null for the placeholder or nothing chosen.
    QVariant selectedObject() const;
    // Chooses the entry of the object (the placeholder for null); false when none stands for it.
    bool selectObject(const QVariant &object);

signals:
    // The user chose an entry.
    void selectedObjectChanged();

private:
    struct Source {
        QPointer<ArrayController> arrayController;
        QPointer<TreeController> treeController;
        QIcon image;
        QString valueKeyPath;
    };

    void watch(QObject *controller);
    void addTreeNodes(TreeController &tree, const QModelIndex &parent, int level, const Source &source);
    void addObject(const QVariant &object, int level, const Source &source);

    QList<Source> m_sources;
    QString m_placeHolder;
    QIcon m_placeHolderImage;
};
