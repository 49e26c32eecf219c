/*
 * Embeds a channel chooser as a child controller that fills this page and reports to the parent
 * page as its delegate. The chooser is built when the view loads and resized on every layout pass.
 */
#include "app/live/QXChooseViewPannel.h"

#include "app/core/QXPubfun.h"

namespace talvo::app {

namespace ui = platform::ui;

QXChooseViewPannel::QXChooseViewPannel(std::shared_ptr<ui::ViewController> parent, int listMode)
    : m_parent(std::move(parent)), m_listMode(listMode)
{}

void QXChooseViewPannel::viewDidLoad()
{
    MMViewController::viewDidLoad();
    view().setBackgroundColor(ui::Color::whiteColor());
    m_chooser = std::make_shared<QXChooseViewController>();
    m_chooser->setTitle(QXPubfun::DPLocalizedString("common_dev_list"));
    m_chooser->setM_bShowButtons(false);
    m_chooser->setListMode(m_listMode);
    // The cast gives null when the parent is gone or does not implement the delegate interface;
    // the chooser then has no delegate.
    m_chooser->setDelegate(dynamic_cast<ChooseViewControllerDelegate*>(m_parent.lock().get()));
    m_chooser->view().setFrame(view().bounds());
    addChildViewController(m_chooser);
    view().addSubview(m_chooser->sharedView());
    m_chooser->didMoveToParentViewController(this);
}

void QXChooseViewPannel::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    // The chooser is null until viewDidLoad has built it.
    if (m_chooser) m_chooser->view().setFrame(view().bounds());
}

}  // namespace talvo::app
