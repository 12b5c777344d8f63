//! Runs a request's batch loads on the request's own task. The dataloader
//! hands each batch to a spawner; spawned on the runtime, a batch could start
//! on another worker before the rest of its level's keys are in. Queued here
//! instead, a batch starts only once the request's execution has gone as far
//! as it can, so it holds every key of that level, with no timer involved.

use std::future::{poll_fn, Future};
use std::pin::pin;
use std::sync::{Arc, Mutex};
use std::task::Poll;

use futures::future::BoxFuture;
use futures::stream::{FuturesUnordered, StreamExt};
use futures::task::AtomicWaker;

#[derive(Default)]
pub struct Batches {
    queued: Mutex<Vec<BoxFuture<'static, ()>>>,
    waker: AtomicWaker,
}

impl Batches {
    /// The spawner to give this request's dataloaders.
    pub fn spawner(self: &Arc<Self>) -> impl Fn(BoxFuture<'static, ()>) + Send + Sync + 'static {
        let batches = Arc::clone(self);
        move |batch| {
            batches.queued.lock().unwrap().push(batch);
            batches.waker.wake();
        }
    }

    /// Polls `work` and the batches it queues together until `work` is done.
    pub async fn drive<F: Future>(&self, work: F) -> F::Output {
        let mut work = pin!(work);
        let mut running = FuturesUnordered::new();
        poll_fn(|cx| loop {
            if let Poll::Ready(output) = work.as_mut().poll(cx) {
                return Poll::Ready(output);
            }
            self.waker.register(cx.waker());
            let queued = std::mem::take(&mut *self.queued.lock().unwrap());
            running.extend(queued);
            let mut finished = false;
            while let Poll::Ready(Some(())) = running.poll_next_unpin(cx) {
                finished = true;
            }
            // A batch that finished at once has answered its loads: go on
            // with the work in this same poll.
            if !finished {
                return Poll::Pending;
            }
        })
        .await
    }
}

#[cfg(test)]
mod tests {
    use std::collections::HashMap;
    use std::sync::Mutex;
    use std::time::Duration;

    use async_graphql::dataloader::{DataLoader, Loader};

    use super::*;

    #[derive(Default)]
    struct Recorded(Arc<Mutex<Vec<Vec<u32>>>>);

    impl Loader<u32> for Recorded {
        type Value = u32;
        type Error = ();

        async fn load(&self, keys: &[u32]) -> Result<HashMap<u32, u32>, ()> {
            let mut sorted = keys.to_vec();
            sorted.sort();
            self.0.lock().unwrap().push(sorted);
            tokio::task::yield_now().await;
            Ok(keys.iter().map(|key| (*key, key * 10)).collect())
        }
    }

    #[tokio::test]
    async fn loads_of_one_level_share_a_batch_and_later_levels_get_their_own() {
        let calls = Arc::new(Mutex::new(Vec::new()));
        let batches = Arc::new(Batches::default());
        let loader =
            DataLoader::new(Recorded(Arc::clone(&calls)), batches.spawner()).delay(Duration::ZERO);
        let work = async {
            let (a, b, c) = futures::join!(loader.load_one(1), loader.load_one(2), loader.load_one(3));
            let d = loader.load_one(4).await;
            (a, b, c, d)
        };
        let (a, b, c, d) = batches.drive(work).await;
        assert_eq!((a, b, c, d), (Ok(Some(10)), Ok(Some(20)), Ok(Some(30)), Ok(Some(40))));
        assert_eq!(*calls.lock().unwrap(), vec![vec![1, 2, 3], vec![4]]);
    }
}
