import { createRoot } from 'react-dom/client';
import './index.css';
import { bridgeToken } from '@/bridge/transport';
import { App } from './App';

bridgeToken(); // remember the launch token before the router rewrites the address
createRoot(document.getElementById('root')!).render(<App />);
